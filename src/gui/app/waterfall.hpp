#pragma once
// The waterfall model: the smoothed spectrum line, the scrolling waterfall
// image coloured through one of seven palettes, and the raw history behind it.
// GUI thread only; no drawing here.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class WaterfallPalette : std::uint8_t {
  Rainbow = 0,
  Viridis = 1,
  BlueCyan = 2,
  Magma = 3,
  Inferno = 4,
  Plasma = 5,
  Grey = 6,
};
inline constexpr std::string_view waterfall_palette_names[] = {
    "Arc-en-ciel (SDR)", "Viridis (Scientifique)", "Bleu-Cyan (Glace)", "Magma (Feu)",
    "Inferno (Premium)", "Plasma (Vibrant)",       "Niveaux de Gris"};

// Rows of raw level bytes as the radio sent them, newest first.
using WaterfallHistory = std::deque<std::vector<std::uint8_t>>;

inline constexpr const char* waterfall_history_file = "waterfall_history.bin";

// The App's scope picture fields, kept together.
struct WaterfallState {
  std::vector<std::uint8_t> spectrum_line;
  std::vector<Rgba> waterfall_image;  // scope_waterfall_height rows of scope_waterfall_width colours, row 0 newest
  WaterfallHistory waterfall_history;
  bool waterfall_dirty = true;  // the first frame uploads the image
  std::uint32_t scope_waterfall_width = 475;
  std::uint32_t scope_waterfall_height = 100;
  float scope_waterfall_offset = 25.0f;
  float scope_waterfall_gain = 1.0f;
  std::uint8_t scope_waterfall_palette = 0;
};

Rgba waterfall_color(const WaterfallState& w, std::uint8_t level);
void rebuild_waterfall(WaterfallState& w);
// One scope line; false when it was empty and nothing changed.
bool apply_scope_line(WaterfallState& w, std::span<const std::uint8_t> levels);
// Start-up picture: a zero spectrum line of the current width and a black image.
void reset_waterfall_picture(WaterfallState& w);

// The history file: rows back to back, newest first, no header.
WaterfallHistory waterfall_history_from_bytes(std::span<const std::uint8_t> bytes, std::uint32_t width);
std::vector<std::uint8_t> waterfall_history_to_bytes(const WaterfallHistory& history);
// At most `height` rows (the newest, at the file's start); a missing or
// unreadable file, or one that is not a regular file, gives an empty history.
WaterfallHistory load_waterfall_history(const std::filesystem::path& path, std::uint32_t width,
                                        std::uint32_t height);
// Replaces the file whole or not at all: on a failure the old file stays.
Result<void> save_waterfall_history(const std::filesystem::path& path, const WaterfallHistory& history);
