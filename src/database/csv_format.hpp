#pragma once
// The text side of the CSV backups: field quoting and splitting, the lines of
// an imported file, and the line of each of the three tables, both ways. No
// file and no database here.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/store.hpp"

// A field holding ";", a double quote, LF or CR comes back between double
// quotes with its double quotes doubled; any other field unchanged.
std::string csv_escape(std::string_view field);

// One line without its line end, split at the semicolons outside quotes.
// Always one field more than separating semicolons; nothing is trimmed; text
// after a closing quote joins the same field; a quote left open runs to the end.
std::vector<std::string> csv_split(std::string_view line);

// The records of an imported file: cut at LF, one CR before each LF removed,
// the first line (the header, whatever it holds) left out. Walked one line at
// a time, so that a large file costs no list of its lines.
class CsvBodyLines {
 public:
  class iterator {
   public:
    using value_type = std::string_view;
    using reference = std::string_view;
    using pointer = void;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;

    iterator() = default;  // past the last line
    explicit iterator(std::string_view rest) : rest_(rest), live_(true) { load(); }
    std::string_view operator*() const { return line_; }
    iterator& operator++();
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.live_ == b.live_ && (!a.live_ || a.line_.data() == b.line_.data());
    }

   private:
    void load();
    std::string_view rest_;  // the text after the current line
    std::string_view line_;
    bool live_ = false;
    bool last_ = false;  // the current line ends the text (no LF after it)
  };

  explicit CsvBodyLines(std::string_view text) : text_(text) {}
  iterator begin() const;
  iterator end() const { return {}; }

 private:
  std::string_view text_;
};
inline CsvBodyLines csv_body_lines(std::string_view text) { return CsvBodyLines(text); }

// Decimal readers of the import: an optional "+" (and "-" for the signed one),
// then ASCII digits whose value fits the type.
std::optional<std::uint64_t> csv_unsigned(std::string_view text, std::uint64_t max);
std::optional<std::int64_t> csv_signed(std::string_view text, std::int64_t min, std::int64_t max);

// The three formats. Each header and line ends with LF.
inline constexpr std::string_view settings_csv_header = "key;value\n";
inline constexpr std::string_view memories_csv_header = "category;name;frequency;mode;is_data;filter;preamp\n";
inline constexpr std::string_view eibi_csv_header = "frequency;station;time;language;target\n";

std::string settings_csv_line(std::string_view key, std::string_view value);
std::string memory_csv_line(const Memory& memory);
std::string eibi_csv_line(const EibiStation& station);

// The values of one imported memories line, as the insert binds them.
struct MemoryCsvRow {
  std::string category;
  std::string name;
  std::uint64_t frequency = 0;
  std::string mode;
  std::int32_t is_data = 0;
  std::uint8_t filter = 1;
  std::uint8_t preamp = 0;

  MemoryValues values() const { return {category, name, frequency, mode, is_data, filter, preamp}; }
  friend bool operator==(const MemoryCsvRow&, const MemoryCsvRow&) = default;
};

// One line of each file, read; empty when the line has too few fields
// (settings 2, memories 4, schedule 5). Further fields are ignored.
std::optional<std::pair<std::string, std::string>> read_settings_csv_line(std::string_view line);
std::optional<MemoryCsvRow> read_memory_csv_line(std::string_view line);
std::optional<EibiStation> read_eibi_csv_line(std::string_view line);
