#pragma once
// The colour emoji. ImWchar is 16-bit here, so the emoji above U+FFFF get
// private-use stand-ins in every font atlas; texts keep their real characters
// and are mapped only when drawn or edited.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct EmojiGlyph {
  char32_t code_point;   // the character in the texts
  char32_t stand_in;     // where the atlas holds its picture (itself when in the BMP)
};

// Every emoji drawn in colour: first the product's own texts' emoji, then
// every other one the emoji font draws (what an operator may type) outside
// the characters the text fonts hold. Built once, on first use.
std::span<const EmojiGlyph> emoji_glyphs();
// How many of the first emoji_glyphs() are the product's own.
std::size_t product_emoji_count();

// The emoji of a character, or of a stand-in: its index in emoji_glyphs().
std::optional<std::size_t> emoji_of(char32_t code_point);
std::optional<std::size_t> emoji_of_stand_in(char32_t stand_in);

// Private-use area where the stand-ins start; there are at most
// max_wide_emoji of them.
inline constexpr char32_t emoji_stand_in_base = 0xE000;
inline constexpr std::size_t max_wide_emoji = 0x800;

// The emoji whose pictures the font atlases hold, in the order they came: the
// product's own from the start, any other from the first time a text or a
// field shows it. Every atlas adds the new ones at its next build.
std::vector<std::size_t> emoji_in_use();
std::size_t emoji_in_use_count();
void use_emoji(std::size_t index);

// The text as the fonts can draw it: emoji above U+FFFF become their stand-ins
// and the emoji variation selector U+FE0F is left out; every other byte stays.
// The result is null-terminated and stays valid until trim_emoji_text_cache().
// GUI thread only.
const std::string& emoji_text(std::string_view text);

// Between frames: forgets the mapped texts once there are many of them.
void trim_emoji_text_cache(std::size_t keep_at_most = 4096);
std::size_t emoji_text_cache_size();

// The text as a 16-bit text field edits it (emoji stand-ins in place, every
// other character as it is), and back. field_text gives false when the text
// holds a character above U+FFFF that is no emoji: the field would lose it.
// GUI thread only.
bool field_text(std::string_view text, std::string& shown);
std::string from_field_text(std::string_view shown);
