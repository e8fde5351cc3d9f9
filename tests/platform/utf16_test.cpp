/*
 * Tests the UTF-8 and UTF-16 converters and the shared decoder. Well-formed text converts both
 * ways unchanged, including surrogate pairs above U+FFFF. Ill-formed input becomes U+FFFD rather
 * than an error. decode_utf8 returns the byte length of a sequence it accepts, or 0 for one it
 * refuses.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.hpp"

namespace {

struct Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf16, TextsGoBothWaysUnchanged) {
  const Case cases[] = {
      {"empty", "", u""},
      {"ASCII", "COM3", u"COM3"},
      {"French", "Mise à jour disponible", u"Mise à jour disponible"},
      {"three-byte", "€ ≤ ≥", u"€ ≤ ≥"},
      {"emoji above U+FFFF", "Uploader 📁", u"Uploader \U0001F4C1"},
      {"path", "C:\\Musique\\Été.mp3", u"C:\\Musique\\Été.mp3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8) << c.name;
  }
}

TEST(Utf16, IllFormedInputBecomesReplacementCharacters) {
  const Case cases[] = {
      {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"cut sequence at the end", "a\xC3", u"a\uFFFD"},
      {"Latin-1 byte", "caf\xE9!", u"caf\uFFFD!"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  // Each refused byte becomes its own U+FFFD, so a refused three-byte sequence gives three of
  // them.
  for (const auto& c : cases) EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16) << c.name;

  const char16_t lone_high[] = {u'a', 0xD83D, u'b', 0};
  const char16_t lone_low[] = {0xDC01, 0};
  // The literal is split so that b is not read as part of the \xBD hex escape. EF BF BD is U+FFFD
  // in UTF-8.
  EXPECT_EQ(utf8_from_utf16(lone_high), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_from_utf16(lone_low), "\xEF\xBF\xBD");
}

// The one decoder every text path uses: what it refuses, no caller takes.
TEST(Utf8, DecoderTakesOnlyWellFormedSequences) {
  struct Sequence {
    const char* name;
    std::string bytes;
    std::size_t length;  // 0: refused
    char32_t code_point;
  };
  const Sequence cases[] = {
      {"ASCII", "A", 1, U'A'},
      {"two bytes", "\xC3\xA9", 2, U'é'},
      {"three bytes", "\xE2\x82\xAC", 3, U'€'},
      {"four bytes", "\xF0\x9F\x93\xBB", 4, U'\U0001F4FB'},
      {"last code point", "\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"overlong NUL", std::string("\xC0\x80", 2), 0, 0},
      {"overlong slash in three bytes", "\xE0\x80\xAF", 0, 0},
      {"overlong in four bytes", "\xF0\x8F\xBF\xBF", 0, 0},
      {"encoded surrogate", "\xED\xA0\x80", 0, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"lead byte F5", "\xF5\x80\x80\x80", 0, 0},
      {"stray continuation", "\x80", 0, 0},
      {"cut sequence", "\xE2\x82", 0, 0},
  };
  for (const auto& c : cases) {
    char32_t out = 0;
    // decode_utf8 reads from offset 0 and sets out only when it accepts, so out is checked only
    // then.
    EXPECT_EQ(decode_utf8(c.bytes, 0, out), c.length) << c.name;
    if (c.length != 0) {
      EXPECT_EQ(out, c.code_point) << c.name;
    }
    // Placing each sequence between ASCII letters checks that is_valid_utf8 agrees with the
    // decoder in mid-string; the cut sequence stays invalid even with z after it.
    EXPECT_EQ(is_valid_utf8("a" + c.bytes + "z"), c.length != 0) << c.name;
  }
}

}  // namespace
