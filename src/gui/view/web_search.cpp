/*
 * Builds a web search address for a station from its name and its frequency in kHz, then asks the
 * UI context to open it. url_encode_query makes the query text fit to append after the fixed
 * prefix.
 */
#include "gui/view/web_search.hpp"

#include <fmt/format.h>

#include "platform/toolkit/ui_context.hpp"

namespace {

// A fixed secure address: the host and scheme never come from the name.
constexpr std::string_view search_prefix = "https://www.google.com/search?q=";

bool kept_as_is(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string url_encode_query(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (kept_as_is(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High nibble first: for example, '&' (0x26) becomes "%26".
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

std::string station_search_address(std::string_view name, std::uint64_t hz) {
  // Integer division drops the Hz: "Radio X" at 7'205'900 Hz gives the query "Radio+X+7205+kHz".
  return std::string(search_prefix) + url_encode_query(fmt::format("{} {} kHz", name, hz / 1000));
}

void open_station_search(UiContext& ui, std::string_view name, std::uint64_t hz) {
  ui.open_url(station_search_address(name, hz));
}
