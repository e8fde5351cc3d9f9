// The schedule as the server may send it: decoding to UTF-8 and the line
// reader. The decoded text is always valid UTF-8 and keeps a valid body as it
// is; a line read is a station only with seven fields or more, a number in the
// first, and trimmed texts free of separators and line ends.
#include <cstdint>
#include <string>
#include <string_view>

#include "database/eibi_download.hpp"
#include "database/text.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/utf8.hpp"

namespace {

bool trimmed(std::string_view text) { return trim_white_space(text) == text; }

bool clean(std::string_view text) {
  return trimmed(text) && text.find(';') == std::string_view::npos && text.find('\n') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::string text = utf8_or_latin1(body);
  FUZZ_CHECK(is_valid_utf8(text), "decoded schedule is not UTF-8");
  if (is_valid_utf8(body)) FUZZ_CHECK(text == body, "a valid UTF-8 body was changed");
  else FUZZ_CHECK(text.size() >= size, "a Latin-1 body lost bytes");

  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    const auto station = parse_eibi_line(line);
    if (!station) continue;
    FUZZ_CHECK(!line.starts_with("kHz"), "the header was read as a station");
    std::size_t separators = 0;
    for (char c : line) separators += c == ';';
    FUZZ_CHECK(separators >= 6, "a station from fewer than seven fields");
    const std::string_view first = trim_white_space(line.substr(0, line.find(';')));
    const auto hz = khz_to_hz(first);
    FUZZ_CHECK(hz && *hz == station->frequency, "frequency not that of the first field");
    FUZZ_CHECK(clean(station->station) && clean(station->time) && clean(station->language) && clean(station->target),
               "a field is not trimmed or holds a separator");
  }
  return 0;
}
