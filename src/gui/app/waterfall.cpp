#include "gui/app/waterfall.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "platform/file_io.hpp"

// The colours are defined by single-precision steps rounded one at a time;
// a fused multiply-add would shift some of them by one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

constexpr Rgba black{0, 0, 0, 255};

// Clamps to 0..255 and truncates; NaN gives 0.
std::uint8_t channel(float c) {
  if (!(c > 0.0f)) return 0;
  if (c > 255.0f) return 255;
  return static_cast<std::uint8_t>(c);
}

// One colour channel over a segment: start + slope × s.
struct Ramp {
  float start, slope;
};
struct Segment {
  Ramp r, g, b;
};

Rgba ramp_color(const Segment& seg, float s) {
  return {channel(seg.r.start + seg.r.slope * s), channel(seg.g.start + seg.g.slope * s),
          channel(seg.b.start + seg.b.slope * s), 255};
}

constexpr std::array<Segment, 4> viridis = {{
    {{68, -9}, {1, 81}, {84, 55}},
    {{59, -26}, {82, 63}, {139, 1}},
    {{33, 61}, {145, 56}, {140, -42}},
    {{94, 159}, {201, 30}, {98, -61}},
}};
constexpr std::array<Segment, 5> magma = {{
    {{0, 28}, {0, 16}, {4, 64}},
    {{28, 59}, {16, 6}, {68, 48}},
    {{87, 61}, {22, 19}, {116, -4}},
    {{148, 73}, {41, 44}, {112, -42}},
    {{221, 31}, {85, 168}, {70, 121}},
}};
constexpr std::array<Segment, 5> inferno = {{
    {{0, 31}, {0, 11}, {4, 68}},
    {{31, 56}, {11, 5}, {72, 38}},
    {{87, 56}, {16, 21}, {110, -12}},
    {{143, 78}, {37, 43}, {98, -57}},
    {{221, 31}, {80, 175}, {41, 123}},
}};
constexpr std::array<Segment, 5> plasma = {{
    {{13, 71}, {8, -6}, {135, 28}},
    {{84, 57}, {2, 10}, {163, 0}},
    {{141, 49}, {12, 40}, {163, -30}},
    {{190, 50}, {52, 62}, {133, -51}},
    {{240, 0}, {114, 135}, {82, -49}},
}};

constexpr std::array<float, 4> fifths = {0.2f, 0.4f, 0.6f, 0.8f};
constexpr std::array<float, 3> quarters = {0.25f, 0.5f, 0.75f};

// Picks the segment whose upper bound b is below (the last one otherwise) and
// the position s inside it, scaled by the number of segments.
template <std::size_t N>
Rgba segmented(const std::array<Segment, N + 1>& segs, const std::array<float, N>& bounds, float scale,
               float b) {
  std::size_t i = 0;
  while (i < N && !(b < bounds[i])) ++i;
  const float lower = i == 0 ? 0.0f : bounds[i - 1];
  return ramp_color(segs[i], (b - lower) * scale);
}

Rgba rainbow(float b) {
  if (b < 0.2f) return {0, 0, channel((b * 5.0f) * 64.0f), 255};
  if (b < 0.5f) {
    const float s = (b - 0.2f) * 3.33f;
    return {0, channel(200.0f * s), static_cast<std::uint8_t>(channel(100.0f * s) + 64), 255};
  }
  if (b < 0.8f) {
    const float s = (b - 0.5f) * 3.33f;
    return {channel(255.0f * s), static_cast<std::uint8_t>(channel(55.0f * s) + 200),
            channel(164.0f + -164.0f * s), 255};
  }
  return {255, channel((b - 0.8f) * -5.0f * 255.0f + 255.0f), 0, 255};
}

Rgba palette_color(std::uint8_t palette, float b) {
  switch (palette) {
    case 0:
      return rainbow(b);
    case 1:
      return segmented<3>(viridis, quarters, 4.0f, b);
    case 2:
      return {channel(b * b * 180.0f), channel(240.0f * b), channel(b * 205.0f + 50.0f), 255};
    case 3:
      return segmented<4>(magma, fifths, 5.0f, b);
    case 4:
      return segmented<4>(inferno, fifths, 5.0f, b);
    case 5:
      return segmented<4>(plasma, fifths, 5.0f, b);
    default: {  // grey, also for any stored value above 6
      const std::uint8_t c = channel(255.0f * b);
      return {c, c, c, 255};
    }
  }
}

// The colour of every level under the current settings, for whole-image work.
std::array<Rgba, 256> color_table(const WaterfallState& w) {
  std::array<Rgba, 256> table;
  for (int v = 0; v < 256; ++v) table[v] = waterfall_color(w, static_cast<std::uint8_t>(v));
  return table;
}

std::size_t image_size(const WaterfallState& w) {
  return static_cast<std::size_t>(w.scope_waterfall_width) * w.scope_waterfall_height;
}

}  // namespace

Rgba waterfall_color(const WaterfallState& w, std::uint8_t level) {
  float b = ((static_cast<float>(level) - w.scope_waterfall_offset) * w.scope_waterfall_gain) / 160.0f;
  if (!(b > 0.0f)) b = 0.0f;  // also a NaN from a broken stored threshold or contrast
  if (b > 1.0f) b = 1.0f;
  return palette_color(w.scope_waterfall_palette, b);
}

void rebuild_waterfall(WaterfallState& w) {
  const std::size_t width = w.scope_waterfall_width;
  w.waterfall_image.assign(image_size(w), black);
  const auto table = color_table(w);
  const std::size_t rows = std::min<std::size_t>(w.scope_waterfall_height, w.waterfall_history.size());
  for (std::size_t r = 0; r < rows; ++r) {
    const auto& row = w.waterfall_history[r];
    if (row.size() != width) continue;  // stays black
    std::transform(row.begin(), row.end(), w.waterfall_image.begin() + r * width,
                   [&](std::uint8_t v) { return table[v]; });
  }
  w.waterfall_dirty = true;
}

bool apply_scope_line(WaterfallState& w, std::span<const std::uint8_t> levels) {
  const std::size_t n = levels.size();
  if (n == 0) return false;

  if (n != w.scope_waterfall_width) {
    w.scope_waterfall_width = static_cast<std::uint32_t>(n);
    w.waterfall_image.assign(image_size(w), black);
    w.waterfall_history.clear();
  } else if (w.waterfall_image.size() != image_size(w)) {
    // The height changed under the image: start a clean picture rather than scroll a wrong one.
    w.waterfall_image.assign(image_size(w), black);
  }

  if (w.spectrum_line.size() == n) {
    for (std::size_t i = 0; i < n; ++i)
      w.spectrum_line[i] = static_cast<std::uint8_t>((3u * w.spectrum_line[i] + levels[i] + 2u) / 4u);
  } else {
    w.spectrum_line.assign(levels.begin(), levels.end());
  }

  // A history at the image height or above keeps its length; a shorter one grows.
  const bool full = w.waterfall_history.size() >= w.scope_waterfall_height;
  w.waterfall_history.emplace_front(levels.begin(), levels.end());
  if (full) w.waterfall_history.pop_back();

  const std::size_t height = w.scope_waterfall_height;
  if (height > 0) {
    auto& image = w.waterfall_image;
    std::copy_backward(image.begin(), image.end() - n, image.end());
    for (std::size_t i = 0; i < n; ++i) image[i] = waterfall_color(w, levels[i]);
  }
  w.waterfall_dirty = true;
  return true;
}

void reset_waterfall_picture(WaterfallState& w) {
  w.spectrum_line.assign(w.scope_waterfall_width, 0);
  w.waterfall_image.assign(image_size(w), black);
  w.waterfall_dirty = true;
}

WaterfallHistory waterfall_history_from_bytes(std::span<const std::uint8_t> bytes, std::uint32_t width) {
  WaterfallHistory history;
  if (width == 0) return history;
  for (std::size_t at = 0; bytes.size() - at >= width; at += width)
    history.emplace_back(bytes.begin() + at, bytes.begin() + at + width);
  return history;
}

std::vector<std::uint8_t> waterfall_history_to_bytes(const WaterfallHistory& history) {
  std::vector<std::uint8_t> bytes;
  std::size_t total = 0;
  for (const auto& row : history) total += row.size();
  bytes.reserve(total);
  for (const auto& row : history) bytes.insert(bytes.end(), row.begin(), row.end());
  return bytes;
}

WaterfallHistory load_waterfall_history(const std::filesystem::path& path, std::uint32_t width,
                                        std::uint32_t height) {
  // Only the newest rows the picture can show are read, whatever the file's
  // size; a FIFO or a device in its place is not waited on.
  auto bytes = read_file_start(path, static_cast<std::size_t>(width) * height);
  if (!bytes) return {};
  return waterfall_history_from_bytes(*bytes, width);
}

Result<void> save_waterfall_history(const std::filesystem::path& path, const WaterfallHistory& history) {
  // Written beside the old file and renamed over it: a crash or a full disk
  // during the save leaves the previous history, never a truncated one.
  auto file = FileReplacement::create(path);
  if (!file) return fail(file.error());
  for (const auto& row : history)
    if (auto r = file->write(row); !r) return r;
  return file->commit();
}
