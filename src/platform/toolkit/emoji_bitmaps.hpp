#pragma once
// Pictures of the colour emoji, rasterised with FreeType from the colour
// emoji font and scaled to a text height; kept for the whole process.
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr const char* emoji_font_path = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

struct EmojiBitmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // unmultiplied, row after row; empty when the font is missing
};

// emoji_glyphs()[index] at the given height in pixels. Thread-safe.
const EmojiBitmap& emoji_bitmap(std::size_t index, int height);
