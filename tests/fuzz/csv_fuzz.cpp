// Fuzz target of the CSV backups' text layer: any bytes as one line for the
// splitter and the three line readers, and as a whole file for the line cutter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "database/csv_format.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string joined(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ';';
    line += csv_escape(fields[i]);
  }
  return line;
}

std::string without_lf(std::string line) {
  check(!line.empty() && line.back() == '\n');
  line.pop_back();
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The splitter: at least one field, never more than the semicolons allow,
  // never more text than it was given, and escaping its fields gives them back.
  const auto fields = csv_split(input);
  std::size_t semicolons = 0, text = 0;
  for (char c : input) semicolons += c == ';';
  for (const auto& f : fields) text += f.size();
  check(!fields.empty() && fields.size() <= semicolons + 1);
  check(text + (fields.size() - 1) <= size);
  check(csv_split(joined(fields)) == fields);

  // The readers take a line exactly when it has their number of fields, and
  // what they read is written and read back unchanged.
  const auto setting = read_settings_csv_line(input);
  check(setting.has_value() == (fields.size() >= 2));
  if (setting) {
    check(setting->first == fields[0] && setting->second == fields[1]);
    check(read_settings_csv_line(without_lf(settings_csv_line(setting->first, setting->second))) == setting);
  }
  const auto station = read_eibi_csv_line(input);
  check(station.has_value() == (fields.size() >= 5));
  if (station) check(read_eibi_csv_line(without_lf(eibi_csv_line(*station))) == station);
  const auto memory = read_memory_csv_line(input);
  check(memory.has_value() == (fields.size() >= 4));
  if (memory) {
    check(memory->category == fields[0] && memory->name == fields[1] && memory->mode == fields[3]);
    const Memory stored{0, memory->category, memory->name, memory->frequency, mode_from_text(memory->mode),
                        memory->is_data == 1, memory->filter, memory->preamp};
    const auto again = read_memory_csv_line(without_lf(memory_csv_line(stored)));
    check(again && again->category == stored.category && again->name == stored.name &&
          again->frequency == stored.frequency && again->filter == stored.filter && again->preamp == stored.preamp);
  }

  // The line cutter: one record per LF after the header, none holding an LF.
  std::size_t line_feeds = 0;
  for (char c : input) line_feeds += c == '\n';
  std::size_t lines = 0;
  for (auto line : csv_body_lines(input)) {
    check(line.find('\n') == std::string_view::npos);
    ++lines;
  }
  check(lines == line_feeds);
  return 0;
}
