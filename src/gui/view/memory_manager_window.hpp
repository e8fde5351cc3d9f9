#pragma once
// The memory manager's form rules, apart from its drawing.
#include <cstdint>
#include <optional>
#include <string_view>

#include "gui/app/app.hpp"

// The frequency field in Hz: "," read as ".", no blanks allowed around the
// number, exponents, inf and nan accepted; computed on the decimal digits
// (negative and nan give 0, beyond 64 bits the maximum). Empty when the text
// is not a number.
std::optional<std::uint64_t> form_frequency_hz(std::string_view text);

// The add or save button is enabled: a number in the frequency field, and a
// category and a name that are not only white space.
bool memory_form_valid(const App& app);

// The closed mode box's text: "Lsb", "Usb", "Am", "Cw", "Fm"; empty for any other code.
std::string_view mode_box_text(std::uint8_t mode);
