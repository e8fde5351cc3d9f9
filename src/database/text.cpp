/*
 * Turns raw bytes into UTF-8, trims white space from both ends of a text, and reads decimal kHz or
 * MHz text as whole hertz. Valid UTF-8 is kept as it is; any other input has each byte widened to
 * the code point of its value. The number reader splits off the sign, the whole and fraction
 * digits and the exponent, then shifts the joined digit string by a power of ten instead of using
 * floating point, so results round toward zero and saturate at the 64-bit maximum.
 */
#include "database/text.hpp"

#include "platform/utf8.hpp"

#include <array>
#include <limits>

namespace {

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

// Unicode White_Space above ASCII, in UTF-8.
constexpr std::array<std::string_view, 19> wide_spaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// The range '\t'..'\r' covers tab, line feed, vertical tab, form feed and carriage return.
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length of the white space character that starts (or ends) the text, 0 if none.
std::size_t leading_space(std::string_view t) {
  // An ASCII space is one byte; each wide space is matched as a whole multibyte sequence, so
  // trimming removes it entirely.
  if (!t.empty() && is_ascii_space(t.front())) return 1;
  for (auto s : wide_spaces)
    if (t.starts_with(s)) return s.size();
  return 0;
}
std::size_t trailing_space(std::string_view t) {
  if (!t.empty() && is_ascii_space(t.back())) return 1;
  for (auto s : wide_spaces)
    if (t.ends_with(s)) return s.size();
  return 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only ASCII letters of `a` are folded, so `lower` must already be lower case.
bool equals_ascii_nocase(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Decimal digits to an integer, saturating at the maximum.
std::uint64_t digits_value(std::string_view digits) {
  std::uint64_t v = 0;
  for (char c : digits) {
    auto d = static_cast<std::uint64_t>(c - '0');
    // v * 10 + d fits exactly when v <= (max - d) / 10 in integer division; twenty 9s therefore
    // saturate.
    if (v > (u64_max - d) / 10) return u64_max;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

std::string utf8_or_latin1(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    append_utf8(static_cast<unsigned char>(ch), out);  // each byte is the code point of its value
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

namespace {

// A decimal number of units of 10^unit_exponent Hz, as khz_to_hz reads it.
std::optional<std::uint64_t> decimal_to_hz(std::string_view text, std::int64_t unit_exponent) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // "-inf" gives 0 and "inf" gives the maximum, matching the clamping of finite negative and
  // oversized values.
  if (equals_ascii_nocase(text, "inf") || equals_ascii_nocase(text, "infinity")) return negative ? 0 : u64_max;
  if (equals_ascii_nocase(text, "nan")) return 0;

  std::size_t i = 0;
  auto take_digits = [&] {
    std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return text.substr(start, i - start);
  };
  std::string_view whole = take_digits();
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = take_digits();
  }
  // "5." and ".5" are accepted, but a lone "." or an empty text is not.
  if (whole.empty() && fraction.empty()) return std::nullopt;

  // Exponent, saturated far beyond any meaningful scale.
  constexpr std::int64_t exponent_cap = 1'000'000;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exponent_negative = text[i] == '-';
      ++i;
    }
    std::string_view exponent_digits = take_digits();
    if (exponent_digits.empty()) return std::nullopt;
    for (char c : exponent_digits) {
      exponent = exponent * 10 + (c - '0');
      // The cap keeps a long run of exponent digits from overflowing the signed accumulator.
      if (exponent > exponent_cap) exponent = exponent_cap;
    }
    if (exponent_negative) exponent = -exponent;
  }
  // Any leftover character, such as a unit suffix in "12kHz", rejects the whole text.
  if (i != text.size()) return std::nullopt;

  // The value is digits × 10^scale in hertz.
  std::string digits;
  digits.reserve(whole.size() + fraction.size());
  digits.append(whole).append(fraction);
  std::size_t first = digits.find_first_not_of('0');
  // An all-zero value returns before the sign test, so "-0" and "0" both give 0.
  if (first == std::string::npos) return 0;
  if (negative) return 0;
  std::string_view significant = std::string_view(digits).substr(first);
  // For "16600.1" kHz the digits are "166001" and scale = 0 + 3 - 1 = 2, giving 16600100. For
  // "0.0005" kHz the significant digits are "5" and scale = -1, so the one digit is dropped and
  // the result is 0.
  std::int64_t scale = exponent + unit_exponent - static_cast<std::int64_t>(fraction.size());

  if (scale < 0) {
    auto drop = static_cast<std::uint64_t>(-scale);
    if (drop >= significant.size()) return 0;
    return digits_value(significant.substr(0, significant.size() - drop));
  }
  // More than 20 integer digits is at least 10^20, above the 64-bit maximum of about 1.8 × 10^19;
  // this check also bounds the loop below.
  if (static_cast<std::int64_t>(significant.size()) + scale > 20) return u64_max;
  std::uint64_t v = digits_value(significant);
  for (std::int64_t k = 0; k < scale; ++k) {
    if (v > u64_max / 10) return u64_max;
    v *= 10;
  }
  return v;
}

}  // namespace

std::optional<std::uint64_t> khz_to_hz(std::string_view text) { return decimal_to_hz(text, 3); }
std::optional<std::uint64_t> mhz_to_hz(std::string_view text) { return decimal_to_hz(text, 6); }
