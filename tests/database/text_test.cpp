/*
 * Tests three text helpers. khz_to_hz reads a kilohertz number and gives hertz, or nullopt when
 * the text is no number. utf8_or_latin1 keeps a valid UTF-8 body and otherwise reads every byte as
 * Latin-1. trim_white_space removes Unicode white space from the two ends of a text. Each table
 * row pairs an input with the result it must give.
 */
#include "database/text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

// Infinite or too large inputs give this value rather than nullopt. For example,
// "18446744073709551.616" kHz is one hertz above it and still gives it.
constexpr std::uint64_t max_hz = std::numeric_limits<std::uint64_t>::max();

TEST(KhzNumber, SyntaxAndConversionToHertz) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> hz;
  };
  const Case cases[] = {
      {"7100", 7100000},
      {"6000.5", 6000500},
      {"16600.1", 16600100},  // exact: no binary rounding below the hertz
      {"1.005", 1005},
      {"16.3", 16300},
      {"+7", 7000},
      {".5", 500},
      {"5.", 5000},
      {"1e3", 1000000},
      {"1E-3", 1},
      {"1.9999e-3", 1},  // rounded toward zero
      {"0.0009", 0},
      {"7.1E+3", 7100000},
      {"-5", 0},
      {"-0", 0},
      {"inf", max_hz},
      {"Infinity", max_hz},
      {"-INF", 0},
      {"NaN", 0},
      {"1e400", max_hz},
      {"1e-400", 0},
      {"18446744073709551.615", max_hz},
      {"18446744073709551.614", max_hz - 1},
      {"18446744073709551.616", max_hz},
      {"0000000000000000000000000000007", 7000},
      {"", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"7100,5", std::nullopt},
      {" 7100", std::nullopt},
      {"7100 ", std::nullopt},
      {"7100 kHz", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"--5", std::nullopt},
      {"infin", std::nullopt},
      {"nan(1)", std::nullopt},
      {"kHz", std::nullopt},
  };
  // The input is printed between quotes, so a failing empty or space-edged text can be told apart.
  for (const auto& c : cases) EXPECT_EQ(khz_to_hz(c.text), c.hz) << "\"" << c.text << "\"";
}

TEST(TextEncoding, ValidUtf8IsKeptAnythingElseIsReadAsLatin1) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  // A Latin-1 byte stands for the code point of the same value, so 0xE1 becomes C3 A1. Bytes from
  // 0x80 to 0xBF become C2 followed by the byte.
  const Case cases[] = {
      {"plain ASCII;123", "plain ASCII;123"},
      {"R\xC3\xA1" "dio Clube do Par\xC3\xA1", "Rádio Clube do Pará"},
      {"\xF0\x9F\x93\xBB emoji", "📻 emoji"},
      {"R\xE1" "dio Clube do Par\xE1", "Rádio Clube do Pará"},
      // One stray Latin-1 byte makes the whole body Latin-1, even its UTF-8-looking pairs.
      {"\xC3\xA1 \xE9", "Ã¡ é"},
      {"\xC0\xAF", "À¯"},          // overlong
      {"\xED\xA0\x80", "í\xC2\xA0\xC2\x80"},  // surrogate
      {"\xF4\x90\x80\x80", "ô\xC2\x90\xC2\x80\xC2\x80"},  // above U+10FFFF
      {"end\xE2\x82", "endâ\xC2\x82"},  // cut sequence
      {"\xFF", "ÿ"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_or_latin1(c.bytes), c.utf8) << c.utf8;
}

TEST(WhiteSpace, TrimsUnicodeSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space("  Radio  Eins \t\r\n"), "Radio  Eins");
  // Both spaces here take more than one byte: C2 A0 and E3 80 80. They are trimmed as whole
  // characters.
  EXPECT_EQ(trim_white_space("\xC2\xA0Radio\xE3\x80\x80"), "Radio");  // NBSP, ideographic space
  // A text made only of white space becomes empty.
  EXPECT_EQ(trim_white_space("\xE2\x80\x83\xE2\x80\xAF"), "");
  EXPECT_EQ(trim_white_space("Par\xC3\xA1"), "Pará");  // a letter ending in the A0 byte stays
  EXPECT_EQ(trim_white_space(""), "");
}

}  // namespace
