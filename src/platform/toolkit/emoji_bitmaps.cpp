/*
 * Rasterises emoji with FreeType from the colour emoji font file and scales them to a requested
 * pixel height. One EmojiFont, built on first use, reads the whole file into memory and selects
 * its largest bitmap strike, or 128 px for an outline font. It renders glyphs as premultiplied
 * RGBA, and scale box-filters them down and unmultiplies them. emoji_bitmap caches both the
 * rendered source per glyph index and each scaled size, and one mutex guards the font and both
 * caches.
 */
#include "platform/toolkit/emoji_bitmaps.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/toolkit/emoji_text.hpp"
#include "platform/toolkit/font_files.hpp"

namespace {

// Premultiplied RGBA at the font's own strike size.
struct Source {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

class EmojiFont {
 public:
  EmojiFont() {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    // Read through the standard library, which takes any path the system
    // does (FreeType's own file access takes narrow paths only).
    const std::filesystem::path file = emoji_font_file();
    std::ifstream in(file, std::ios::binary);
    // A missing or unreadable file leaves data_ empty, which the test below reports just like a
    // face FreeType rejects.
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (data_.empty() ||
        FT_New_Memory_Face(library_, data_.data(), static_cast<FT_Long>(data_.size()), 0, &face_) != 0) {
      std::fprintf(stderr, "Police emoji introuvable : %s\n", reinterpret_cast<const char*>(file.u8string().c_str()));
      face_ = nullptr;
      return;
    }
    // A bitmap colour font: pick its largest strike and scale down from it.
    if (face_->num_fixed_sizes > 0) {
      // Compares strike heights; on a tie the earlier strike is kept.
      int best = 0;
      for (int i = 1; i < face_->num_fixed_sizes; ++i)
        if (face_->available_sizes[i].height > face_->available_sizes[best].height) best = i;
      FT_Select_Size(face_, best);
    } else {
      FT_Set_Pixel_Sizes(face_, 0, 128);
    }
  }
  ~EmojiFont() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }

  // Every character the font maps, in rising order.
  std::vector<char32_t> characters() const {
    std::vector<char32_t> out;
    if (!face_) return out;
    FT_UInt glyph = 0;
    // FT_Get_First_Char gives glyph 0 for a face that maps no characters, which ends the loop at
    // once.
    for (FT_ULong c = FT_Get_First_Char(face_, &glyph); glyph != 0; c = FT_Get_Next_Char(face_, c, &glyph))
      out.push_back(static_cast<char32_t>(c));
    return out;
  }

  Source render(char32_t code_point) const {
    Source out;
    if (!face_) return out;
    FT_UInt glyph = FT_Get_Char_Index(face_, code_point);
    // A character the font lacks, or a glyph that fails to load, yields an empty Source, and scale
    // then returns an empty bitmap.
    if (glyph == 0 || FT_Load_Glyph(face_, glyph, FT_LOAD_COLOR) != 0) return out;
    // Glyphs from colour bitmap strikes load as bitmaps already; outline glyphs must still be
    // rendered to grey coverage.
    if (face_->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0)
      return out;
    const FT_Bitmap& bm = face_->glyph->bitmap;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
      // pitch is the byte length of one row in FreeType's buffer and may exceed the pixel width.
      const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < out.width; ++x) {
        std::uint8_t* px = &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4];
        if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
          // FreeType's BGRA bitmaps are premultiplied, so swapping blue and red gives the
          // premultiplied RGBA that Source holds.
          px[0] = row[x * 4 + 2];
          px[1] = row[x * 4 + 1];
          px[2] = row[x * 4 + 0];
          px[3] = row[x * 4 + 3];
        } else {  // a grey outline glyph: white, its coverage as alpha
          px[0] = px[1] = px[2] = px[3] = row[x];
        }
      }
    }
    return out;
  }

 private:
  std::vector<FT_Byte> data_;  // the font file, which the face reads from
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// Box filter in premultiplied space, then unmultiplied for the atlas.
EmojiBitmap scale(const Source& src, int height) {
  EmojiBitmap out;
  if (src.rgba.empty() || height <= 0) return out;
  out.height = height;
  // Keeps the aspect ratio: a 160×128 source at height 16 gives width lround(16 × 160 / 128) = 20.
  out.width = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * src.width / src.height)));
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int ty = 0; ty < out.height; ++ty) {
    int y0 = ty * src.height / out.height;
    // Each target pixel averages a block of source pixels; max(y0 + 1, …) keeps at least one row
    // when scaling up. In the 160×128 to 20×16 example each block is 8×8, so n is 64.
    int y1 = std::max(y0 + 1, (ty + 1) * src.height / out.height);
    for (int tx = 0; tx < out.width; ++tx) {
      int x0 = tx * src.width / out.width;
      int x1 = std::max(x0 + 1, (tx + 1) * src.width / out.width);
      unsigned sum[4] = {0, 0, 0, 0};
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          for (int c = 0; c < 4; ++c) sum[c] += src.rgba[(static_cast<std::size_t>(y) * src.width + x) * 4 + c];
      unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
      std::uint8_t* px = &out.rgba[(static_cast<std::size_t>(ty) * out.width + tx) * 4];
      // Rounded mean alpha: an alpha sum of 8192 over 64 pixels gives 128.
      unsigned a = (sum[3] + n / 2) / n;
      px[3] = static_cast<std::uint8_t>(a);
      for (int c = 0; c < 3; ++c) {
        // Divides the premultiplied mean by the alpha to unmultiply it. A red sum of 4096 with a =
        // 128 and n = 64 gives (4096 × 255 + 4096) / 8192 = 128. Fully transparent pixels get
        // black.
        unsigned v = a == 0 ? 0 : (sum[c] * 255 + (a * n) / 2) / (a * n);
        px[c] = static_cast<std::uint8_t>(std::min(v, 255u));
      }
    }
  }
  return out;
}

std::mutex& font_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Under font_mutex().
EmojiFont& emoji_font() {
  // Built on the first call, so the font file is read only when an emoji is first needed.
  static EmojiFont font;
  return font;
}

}  // namespace

std::vector<char32_t> emoji_font_characters() {
  std::lock_guard lock(font_mutex());
  return emoji_font().characters();
}

const EmojiBitmap& emoji_bitmap(std::size_t index, int height) {
  // std::map keeps element addresses on insertion, and entries are never removed, so the
  // references returned here stay valid for the whole process.
  static std::map<std::size_t, Source> sources;
  static std::map<std::pair<std::size_t, int>, EmojiBitmap> scaled;
  static const EmojiBitmap none;

  // The table is built from the font's characters, under the lock: read it first.
  const std::span<const EmojiGlyph> glyphs = emoji_glyphs();
  std::lock_guard lock(font_mutex());
  // An index past the table gives the empty bitmap. A glyph the font cannot render is cached as an
  // empty bitmap too and is never retried.
  if (index >= glyphs.size()) return none;
  auto key = std::make_pair(index, height);
  if (auto it = scaled.find(key); it != scaled.end()) return it->second;
  auto src = sources.find(index);
  // Renders the source once per glyph, then scales it once for each new height.
  if (src == sources.end()) src = sources.emplace(index, emoji_font().render(glyphs[index].code_point)).first;
  return scaled.emplace(key, scale(src->second, height)).first->second;
}
