#pragma once
// Pictures of the colour emoji, rasterised with FreeType from the colour
// emoji font and scaled to a text height; kept for the whole process.
#include <cstddef>
#include <cstdint>
#include <vector>

struct EmojiBitmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // unmultiplied, row after row; empty when the font is missing
};

// emoji_glyphs()[index] at the given height in pixels. Thread-safe.
const EmojiBitmap& emoji_bitmap(std::size_t index, int height);

// Every character the colour emoji font maps, in rising order; none without
// the font. Thread-safe.
std::vector<char32_t> emoji_font_characters();
