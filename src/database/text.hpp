#pragma once
// Text helpers of the station database: encodings, white space, kHz numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A body that is valid UTF-8 is kept as it is; any other is read as Latin-1
// (ISO-8859-1, each byte the code point of the same value), the encoding the
// schedule server uses.
std::string utf8_or_latin1(std::string_view bytes);

// Removes leading and trailing Unicode white space (ASCII, NBSP, U+2000..U+200A, ...).
std::string_view trim_white_space(std::string_view text);

// Reads a kHz number: optional sign, digits with an optional "." fraction, an
// optional exponent, or inf, infinity, nan in any letter case; nothing else.
// Gives hertz rounded toward zero, computed on the decimal digits so that
// "16600.1" is 16600100 Hz; negative and nan give 0, beyond the 64-bit range
// the maximum. Empty when the text is not such a number.
std::optional<std::uint64_t> khz_to_hz(std::string_view text);
// The same syntax and rules for a number of MHz: "2.002" is 2002000 Hz.
std::optional<std::uint64_t> mhz_to_hz(std::string_view text);
