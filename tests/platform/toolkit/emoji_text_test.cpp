#include "platform/toolkit/emoji_text.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/utf8.hpp"

namespace {

char32_t stand_in_of(char32_t c) {
  // An unknown character fails the current test and yields 0, so the case list can still be built.
  if (const auto emoji = emoji_of(c)) return emoji_glyphs()[*emoji].stand_in;
  ADD_FAILURE() << "no glyph for U+" << std::hex << static_cast<unsigned>(c);
  return 0;
}

struct MappingCase {
  const char* name;
  std::string text;
  std::string expected;
  // gtest prints a failing parameter with this, showing the case name instead of the raw bytes.
  friend void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }
};

class EmojiMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(EmojiMapping, MapsOnlyWideEmojiAndTheSelector) {
  EXPECT_EQ(emoji_text(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EmojiMapping,
    testing::Values(
        MappingCase{"empty", "", ""},
        MappingCase{"ascii", "ONLINE (COM5 : 115200 bauds)", "ONLINE (COM5 : 115200 bauds)"},
        MappingCase{"french", "Paramètres « œuvre » – — ’ … 12 € ±2 kHz ≤ ≥ ★ ▼",
                    "Paramètres « œuvre » – — ’ … 12 € ±2 kHz ≤ ≥ ★ ▼"},
        MappingCase{"wide_emoji_first", "📂 Menu Principal", utf8(stand_in_of(U'📂')) + " Menu Principal"},
        MappingCase{"wide_emoji_last", "Recentrer 🚨", "Recentrer " + utf8(stand_in_of(U'🚨'))},
        MappingCase{"two_in_a_row", "📻📚", utf8(stand_in_of(U'📻')) + utf8(stand_in_of(U'📚'))},
        MappingCase{"selector_dropped", "⚠️ {}", "⚠ {}"},
        MappingCase{"selector_after_each", "✈️ AVIATION ✈️", "✈ AVIATION ✈"},
        MappingCase{"narrow_emoji_kept", "⏰ Horloge ✏ ➕", "⏰ Horloge ✏ ➕"},
        MappingCase{"font_emoji", "🚀 Décollage 😀", utf8(stand_in_of(U'🚀')) + " Décollage " + utf8(stand_in_of(U'😀'))},
        MappingCase{"font_narrow_emoji_kept", "✅ ❤", "✅ ❤"},
        MappingCase{"no_emoji_wide_kept", "\U0001D400 \U00020000 ok", "\U0001D400 \U00020000 ok"},
        MappingCase{"broken_utf8_kept", "a\xC3(b\xF0\x9F", "a\xC3(b\xF0\x9F"},
        MappingCase{"embedded_nul", std::string("a\0📥", 6), std::string("a\0", 2) + utf8(stand_in_of(U'📥'))}),
    [](const testing::TestParamInfo<MappingCase>& info) { return std::string(info.param.name); });

TEST(EmojiTable, WideEmojiGetDistinctPrivateUseStandIns) {
  std::set<char32_t> stand_ins;
  for (const EmojiGlyph& g : emoji_glyphs()) {
    EXPECT_TRUE(stand_ins.insert(g.stand_in).second) << std::hex << static_cast<unsigned>(g.code_point);
    if (g.code_point > 0xFFFF) {
      EXPECT_GE(g.stand_in, 0xE000u);
      EXPECT_LE(g.stand_in, 0xF8FFu);
    } else {
      EXPECT_EQ(g.stand_in, g.code_point);
    }
  }
}

TEST(EmojiTable, HoldsTheProductsEmojiFirstThenEveryOtherTheFontDraws) {
  const std::span<const EmojiGlyph> glyphs = emoji_glyphs();
  ASSERT_GT(glyphs.size(), 1000u) << "the colour emoji font's own, beside the product's";
  ASSERT_GE(glyphs.size(), product_emoji_count());
  for (char32_t c : {U'📂', U'🚨', U'⏰', U'ℹ'}) EXPECT_LT(*emoji_of(c), product_emoji_count());
  for (char32_t c : {U'🚀', U'😀', U'👍', U'🏽', U'🇫', U'✅', U'❤', U'☀'}) {
    const auto emoji = emoji_of(c);
    ASSERT_TRUE(emoji) << std::hex << static_cast<unsigned>(c);
    EXPECT_GE(*emoji, product_emoji_count());
    EXPECT_EQ(emoji_of_stand_in(glyphs[*emoji].stand_in), emoji);
  }
  // What the text fonts draw stays theirs; marks and selectors are no pictures.
  for (char32_t c : {U'0', U'#', U'©', U'★', U'▶', U'\u20E3', U'\uFE0F', U'\U000E0067'})
    EXPECT_FALSE(emoji_of(c)) << std::hex << static_cast<unsigned>(c);
  // The top of the private-use range checked above is expected to belong to no emoji.
  EXPECT_FALSE(emoji_of_stand_in(0xF8FF));
}

TEST(EmojiTable, EveryEmojiOfTheTextsLeavesNoCharacterAboveTheBmp) {
  const std::string all =
      "📥 🚨 📂 📚 🎚 🎙 🎛 📊 📋 📈 ⏰ 📕 💻 🎨 📖 🛠 🔌 🔊 ⚠️ 🔴 🔍 🗑 ✏ ➕ ✈️ 📻 ⏱ ⚙ ➖ ℹ 🔄 📁";
  const std::string& mapped = emoji_text(all);
  // A byte of 0xF0 or more leads a 4-byte UTF-8 sequence, which is the only form for code points
  // above U+FFFF.
  for (unsigned char b : mapped) EXPECT_LT(b, 0xF0) << "a 4-byte sequence is left";
  EXPECT_EQ(mapped.find("\xEF\xB8\x8F"), std::string::npos) << "U+FE0F is left";
}

TEST(EmojiTextCache, SameTextGivesTheSameStoredString) {
  // Trimming to a limit of 0 empties the cache, so sizes start from zero.
  trim_emoji_text_cache(0);
  const std::string& first = emoji_text("🔍 Chercher");
  std::size_t size = emoji_text_cache_size();
  const std::string& again = emoji_text(std::string("🔍 ") + "Chercher");
  // The same address shows that the second call, made from a newly built but equal string, found
  // the stored entry instead of adding one.
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(emoji_text_cache_size(), size);
  // The stored string is nul-terminated, so its c_str() can be handed to C-style text calls.
  EXPECT_EQ(first.c_str()[first.size()], '\0');
}

TEST(EmojiTextCache, KeepsTextsUntilTrimmedAboveItsLimit) {
  trim_emoji_text_cache(0);
  for (int i = 0; i < 10; ++i) emoji_text("Fréquence " + std::to_string(i));
  EXPECT_EQ(emoji_text_cache_size(), 10u);
  // With 10 entries, a limit of 10 keeps them all, while a limit of 9 drops every entry, not just
  // the oldest.
  trim_emoji_text_cache(10);
  EXPECT_EQ(emoji_text_cache_size(), 10u);
  trim_emoji_text_cache(9);
  EXPECT_EQ(emoji_text_cache_size(), 0u);
}

}  // namespace
