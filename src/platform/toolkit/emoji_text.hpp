#pragma once
// The colour emoji of the product's texts. ImWchar is 16-bit here, so the
// emoji above U+FFFF get private-use stand-ins in every font atlas; texts
// keep their real characters and are mapped only when drawn.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct EmojiGlyph {
  char32_t code_point;   // the character in the texts
  char32_t stand_in;     // where the atlas holds its picture (itself when in the BMP)
};

// Every emoji drawn in colour from the emoji font.
std::span<const EmojiGlyph> emoji_glyphs();

// Private-use area where the stand-ins start.
inline constexpr char32_t emoji_stand_in_base = 0xE000;

// The text as the fonts can draw it: emoji above U+FFFF become their stand-ins
// and the emoji variation selector U+FE0F is left out; every other byte stays.
// The result is null-terminated and stays valid until trim_emoji_text_cache().
// GUI thread only.
const std::string& emoji_text(std::string_view text);

// Between frames: forgets the mapped texts once there are many of them.
void trim_emoji_text_cache(std::size_t keep_at_most = 4096);
std::size_t emoji_text_cache_size();
