#pragma once
// Looking a station up on the web from its name and frequency.
#include <cstdint>
#include <string>
#include <string_view>

class UiContext;

// Form encoding of a query, byte by byte over its UTF-8: letters, digits and
// "-._~" stay, a space becomes "+", every other byte "%XX" (upper-case hex).
// Nothing of the text can then end the query or change the address.
std::string url_encode_query(std::string_view text);

// The search address for "{name} {kHz} kHz" (the Hz below a kHz dropped).
std::string station_search_address(std::string_view name, std::uint64_t hz);

// Asks the toolkit to open that address in a new browser tab after the frame.
void open_station_search(UiContext& ui, std::string_view name, std::uint64_t hz);
