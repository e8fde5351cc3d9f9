/*
 * Converts table rows to ";"-separated lines and back. Writing passes each text field through
 * csv_escape and prints numbers as plain decimals. Reading cuts a line with csv_split, then turns
 * numeric fields into integers through csv_unsigned or csv_signed, both built on digits_value,
 * with a default wherever a field is absent or unreadable. CsvBodyLines hands out views into the
 * imported text, so that text must outlive the loop over it.
 */
#include "database/csv_format.hpp"

#include <fmt/format.h>

#include <limits>

namespace {

bool needs_quotes(std::string_view field) { return field.find_first_of(";\"\n\r") != std::string_view::npos; }

// Builds the value left to right and stops before it could pass max, since value > (max - d) / 10
// holds exactly when value * 10 + d > max. With max 255, "256" stops at 25 with d 6, because 25 >
// 24, while "255" passes, because 25 > 25 is false. Empty text or any non-digit gives nothing.
std::optional<std::uint64_t> digits_value(std::string_view digits, std::uint64_t max) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (value > (max - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace

std::string csv_escape(std::string_view field) {
  if (!needs_quotes(field)) return std::string(field);
  std::string out;
  out.reserve(field.size() + 2);
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// A quote opens quoting wherever it stands in a field, and the next lone quote closes it: "x;y";z
// gives x;y and z, and ab"c;d"e gives abc;de. An empty line gives one empty field, which every
// reader below rejects as too short.
std::vector<std::string> csv_split(std::string_view line) {
  std::vector<std::string> fields;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        current += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        current += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == ';') {
      fields.push_back(std::move(current));
      current.clear();
    } else if (c == '"') {
      quoted = true;
    } else {
      current += c;
    }
  }
  fields.push_back(std::move(current));
  return fields;
}

// Text with no LF is a header alone and yields nothing. Text ending right after the header's LF
// yields one empty line, because load runs once on the empty rest.
CsvBodyLines::iterator CsvBodyLines::begin() const {
  const std::size_t header_end = text_.find('\n');
  if (header_end == std::string_view::npos) return end();
  return iterator(text_.substr(header_end + 1));
}

void CsvBodyLines::iterator::load() {
  const std::size_t end = rest_.find('\n');
  line_ = rest_.substr(0, end);
  last_ = end == std::string_view::npos;
  // The final line has no LF after it, so a CR at its very end is kept, and rest_ is emptied so
  // that nothing follows.
  if (last_) {
    rest_ = {};
    return;
  }
  if (line_.ends_with('\r')) line_.remove_suffix(1);
  rest_.remove_prefix(end + 1);
}

// After the line without an LF, the iterator turns into the end value; two live iterators are
// equal when their lines start at the same place in the text.
CsvBodyLines::iterator& CsvBodyLines::iterator::operator++() {
  if (last_)
    live_ = false;
  else
    load();
  return *this;
}

std::optional<std::uint64_t> csv_unsigned(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return digits_value(text, max);
}

std::optional<std::int64_t> csv_signed(std::string_view text, std::int64_t min, std::int64_t max) {
  bool negative = false;
  if (text.starts_with('+') || text.starts_with('-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The magnitude of min is one more than max's for two's complement types.
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(-(min + 1)) + 1 : static_cast<std::uint64_t>(max);
  const auto magnitude = digits_value(text, limit);
  if (!magnitude) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(*magnitude);
  // Negating magnitude - 1 lets the largest magnitude reach min without overflow: for int32,
  // 2147483648 becomes -2147483647 - 1 = -2147483648. "-0" gives 0, and a lone sign gives nothing.
  return *magnitude == 0 ? 0 : -static_cast<std::int64_t>(*magnitude - 1) - 1;
}

std::string settings_csv_line(std::string_view key, std::string_view value) {
  return fmt::format("{};{}\n", csv_escape(key), csv_escape(value));
}

std::string memory_csv_line(const Memory& m) {
  return fmt::format("{};{};{};{};{};{};{}\n", csv_escape(m.category), csv_escape(m.name), m.frequency,
                     mode_text(m.mode), m.is_data ? 1 : 0, m.filter, m.preamp);
}

std::string eibi_csv_line(const EibiStation& s) {
  return fmt::format("{};{};{};{};{}\n", s.frequency, csv_escape(s.station), csv_escape(s.time),
                     csv_escape(s.language), csv_escape(s.target));
}

std::optional<std::pair<std::string, std::string>> read_settings_csv_line(std::string_view line) {
  auto fields = csv_split(line);
  if (fields.size() < 2) return std::nullopt;
  return std::pair{std::move(fields[0]), std::move(fields[1])};
}

// A missing or unreadable frequency, is_data, filter or preamp takes its default (0, 0, 1 and 0),
// so a bad number never drops the line. is_data keeps any int32 it reads, and a filter or preamp
// above 255 falls back to its default.
std::optional<MemoryCsvRow> read_memory_csv_line(std::string_view line) {
  auto fields = csv_split(line);
  if (fields.size() < 4) return std::nullopt;
  constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();
  constexpr auto i32_min = std::numeric_limits<std::int32_t>::min();
  constexpr auto i32_max = std::numeric_limits<std::int32_t>::max();
  auto optional_field = [&](std::size_t i) -> std::string_view {
    return i < fields.size() ? std::string_view(fields[i]) : std::string_view();
  };
  MemoryCsvRow row;
  row.frequency = csv_unsigned(fields[2], u64_max).value_or(0);
  row.is_data = static_cast<std::int32_t>(csv_signed(optional_field(4), i32_min, i32_max).value_or(0));
  row.filter = static_cast<std::uint8_t>(csv_unsigned(optional_field(5), 255).value_or(1));
  row.preamp = static_cast<std::uint8_t>(csv_unsigned(optional_field(6), 255).value_or(0));
  row.category = std::move(fields[0]);
  row.name = std::move(fields[1]);
  row.mode = std::move(fields[3]);
  return row;
}

// An unreadable frequency becomes 0, and the row is still returned.
std::optional<EibiStation> read_eibi_csv_line(std::string_view line) {
  auto fields = csv_split(line);
  if (fields.size() < 5) return std::nullopt;
  return EibiStation{csv_unsigned(fields[0], std::numeric_limits<std::uint64_t>::max()).value_or(0),
                     std::move(fields[1]), std::move(fields[2]), std::move(fields[3]), std::move(fields[4])};
}
