/*
 * Loads the DejaVu faces and builds the ImGui atlas of each FontBook, adding the colour emoji to
 * every font as custom glyph rectangles. Fonts are keyed by face and size in quarter pixels, and
 * get and want only note missing keys. build runs between frames: it adds new emoji to the fonts
 * already built, builds the noted fonts with every emoji, packs the atlas and copies each emoji
 * bitmap into its rectangle. Font files are read once per process and shared by all atlases, and
 * the current context's book lives in io.UserData.
 */
#include "platform/toolkit/fonts.hpp"

#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/toolkit/emoji_bitmaps.hpp"
#include "platform/toolkit/emoji_text.hpp"
#include "platform/toolkit/font_files.hpp"

namespace {

std::filesystem::path face_file(FontFace face) {
  switch (face) {
    case FontFace::Proportional: return dejavu_font_file("DejaVuSans.ttf");
    case FontFace::Strong: return dejavu_font_file("DejaVuSans-Bold.ttf");
    case FontFace::Italic: return dejavu_font_file("DejaVuSans-Oblique.ttf");
    case FontFace::Monospace: return dejavu_font_file("DejaVuSansMono.ttf");
    case FontFace::MonospaceStrong: return dejavu_font_file("DejaVuSansMono-Bold.ttf");
  }
  // A value outside the enumeration gives an empty path, which face_data then reports as missing.
  return {};
}

// French text and the few symbols the texts use; the emoji come separately.
const ImWchar text_ranges[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1
    0x0100, 0x017F,  // Latin Extended-A (œ)
    0x2000, 0x206F,  // General Punctuation (– — ’ …)
    0x20AC, 0x20AC,  // €
    0x2190, 0x2193,  // arrows
    0x2212, 0x2212,  // minus sign
    0x2260, 0x2260,  // ≠
    0x2264, 0x2265,  // ≤ ≥
    0x25A0, 0x25FF,  // geometric shapes (■ ▶ ▼ ▾ ○ ●)
    0x2605, 0x2606,  // ★ ☆
    0,
};

// The TTF files, read once and shared by every atlas (which does not own them).
std::vector<char>* face_data(FontFace face) {
  static std::mutex mutex;
  // Indexed by FontFace's value, 0 to 4.
  static std::vector<char> data[5];
  static bool tried[5] = {};
  std::lock_guard lock(mutex);
  auto i = static_cast<std::size_t>(face);
  if (!tried[i]) {
    // Each face is tried once: a missing file is reported once, and every later add_font for that
    // face falls back to ImGui's built-in font.
    tried[i] = true;
    const std::filesystem::path file = face_file(face);
    std::ifstream in(file, std::ios::binary);
    data[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (data[i].empty()) std::fprintf(stderr, "Police introuvable : %s\n", reinterpret_cast<const char*>(file.u8string().c_str()));
  }
  // The vector stays at a fixed address for the whole process, which the atlas needs because it
  // does not own the bytes.
  return data[i].empty() ? nullptr : &data[i];
}

// Sizes are stored in quarter pixels: 13.3 px becomes lround(53.2) = 53, which reads back here as
// 13.25.
float key_size(int quarter_px) { return static_cast<float>(quarter_px) / 4.0f; }

// Emoji are as tall as the font's pixel size and at least 1 px high: 13.25 gives 13.
int emoji_height(float font_size) { return std::max(1, static_cast<int>(std::lround(font_size))); }

// The variation selectors qualify the character before them: no room, no
// picture, so that a text edited with them looks as it reads.
constexpr ImWchar zero_width[] = {0xFE0E, 0xFE0F};

}  // namespace

bool text_fonts_hold(char32_t c) {
  // Walks the pairs of text_ranges up to its terminating 0.
  for (const ImWchar* r = text_ranges; r[0] != 0; r += 2)
    if (c >= r[0] && c <= r[1]) return true;
  return false;
}

FontBook::FontBook(ImFontAtlas& atlas) : atlas_(atlas) {
  // FreeType renders the glyphs, with light hinting.
  atlas_.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas_.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  // Notes the default size first, so the first build makes fonts_.front() the default font.
  want(FontFace::Proportional, default_font_size);
}

void FontBook::want(FontFace face, float size) {
  // Requests are rounded to quarter pixels, with 1 px as the minimum, so close sizes share one
  // font.
  Key key{face, static_cast<int>(std::lround(std::max(size, 1.0f) * 4.0f))};
  for (const auto& [k, f] : fonts_)
    if (k == key) return;
  // Pending keys are deduplicated, so asking for a font every frame adds it once.
  if (std::find(pending_.begin(), pending_.end(), key) == pending_.end()) pending_.push_back(key);
}

ImFont* FontBook::get(FontFace face, float size) {
  int quarter_px = static_cast<int>(std::lround(std::max(size, 1.0f) * 4.0f));
  ImFont* nearest = nullptr;
  int distance = 0;
  for (const auto& [k, f] : fonts_) {
    if (k.first != face) continue;
    // Otherwise the nearest built size of the face is used. With 14 and 20 built, a request for 16
    // returns the 14 font (8 quarter pixels away, against 16) and notes 16 for the next build.
    if (k.second == quarter_px) return f;
    int d = std::abs(k.second - quarter_px);
    if (!nearest || d < distance) nearest = f, distance = d;
  }
  want(face, size);
  // With no size of the face built, the default font serves until the next build; before the first
  // build that is null.
  return nearest ? nearest : default_font();
}

ImFont* FontBook::default_font() const { return fonts_.empty() ? nullptr : fonts_.front().second; }

std::vector<FontRequest> FontBook::built() const {
  std::vector<FontRequest> out;
  for (const auto& [k, f] : fonts_) out.push_back({k.first, key_size(k.second)});
  return out;
}

void FontBook::add_font(Key key) {
  float size = key_size(key.second);
  ImFontConfig config;
  config.OversampleH = 1;  // FreeType renders at the pixel size itself
  config.PixelSnapH = true;
  // The bytes belong to face_data's static vectors, so the atlas must not free them.
  config.FontDataOwnedByAtlas = false;
  std::snprintf(config.Name, sizeof config.Name, "DejaVu %d %.2f", static_cast<int>(key.first), size);
  ImFont* f = nullptr;
  if (std::vector<char>* data = face_data(key.first)) {
    f = atlas_.AddFontFromMemoryTTF(data->data(), static_cast<int>(data->size()), size, &config, text_ranges);
  } else {
    ImFontConfig fallback;
    fallback.SizePixels = size;
    // A missing TTF falls back to ImGui's built-in font at the same size, which still gets the
    // zero-width selectors and the emoji.
    f = atlas_.AddFontDefault(&fallback);
  }
  // 1×1 rectangles with no advance, so the variation selectors take no room.
  for (ImWchar c : zero_width) atlas_.AddCustomRectFontGlyph(f, c, 1, 1, 0.0f);
  // A font added later gets every emoji the earlier fonts already hold.
  for (std::size_t emoji : emoji_added_) add_emoji(f, emoji, emoji_height(size));
  fonts_.emplace_back(key, f);
}

// Emoji fill the line height; the picture sits on the line like a capital.
void FontBook::add_emoji(ImFont* f, std::size_t emoji, int height) {
  const EmojiBitmap& bitmap = emoji_bitmap(emoji, height);
  if (bitmap.rgba.empty()) return;
  int id = atlas_.AddCustomRectFontGlyph(f, static_cast<ImWchar>(emoji_glyphs()[emoji].stand_in), bitmap.width,
                                         bitmap.height, static_cast<float>(bitmap.width + 1), ImVec2(0.5f, 0.0f));
  // Remembered so build() can copy the bitmap into the rectangle once the atlas is packed.
  emoji_rects_.push_back({id, emoji, height});
}

bool FontBook::needs_build() const { return !pending_.empty() || emoji_added_.size() < emoji_in_use_count(); }

void FontBook::build() {
  const std::vector<std::size_t> in_use = emoji_in_use();
  // New emoji go to the fonts already built before emoji_added_ is updated. Fonts added after that
  // get the whole updated list in add_font, so no font gets an emoji twice.
  for (std::size_t i = emoji_added_.size(); i < in_use.size(); ++i)
    for (const auto& [k, f] : fonts_) add_emoji(f, in_use[i], emoji_height(key_size(k.second)));
  emoji_added_ = in_use;
  for (Key key : pending_) add_font(key);
  pending_.clear();
  // Build packs the custom rectangles; their pixels are written only after GetTexDataAsRGBA32
  // produces the RGBA buffer.
  atlas_.ClearTexData();
  atlas_.Build();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas_.GetTexDataAsRGBA32(&pixels, &width, &height);
  for (const EmojiRect& r : emoji_rects_) {
    const ImFontAtlasCustomRect* rect = atlas_.GetCustomRectByIndex(r.rect_id);
    const EmojiBitmap& bitmap = emoji_bitmap(r.emoji, r.height);
    // Copies each bitmap row by row into its packed position, using the atlas width as the row
    // stride.
    for (int y = 0; y < bitmap.height; ++y)
      std::memcpy(pixels + (static_cast<std::size_t>(rect->Y + y) * width + rect->X) * 4,
                  bitmap.rgba.data() + static_cast<std::size_t>(y) * bitmap.width * 4,
                  static_cast<std::size_t>(bitmap.width) * 4);
  }
  // Coloured glyphs ignore the text colour, as emoji should.
  for (const auto& [k, f] : fonts_)
    for (std::size_t emoji : emoji_added_)
      if (const ImFontGlyph* glyph = f->FindGlyphNoFallback(static_cast<ImWchar>(emoji_glyphs()[emoji].stand_in)))
        const_cast<ImFontGlyph*>(glyph)->Colored = 1;
}

// io.UserData carries the book, so each ImGui context has at most one.
void set_font_book(FontBook* book) { ImGui::GetIO().UserData = book; }

FontBook* current_font_book() {
  // Null when no ImGui context is current.
  return ImGui::GetCurrentContext() ? static_cast<FontBook*>(ImGui::GetIO().UserData) : nullptr;
}

ImFont* font(FontFace face, float size) {
  FontBook* book = current_font_book();
  // Without a book, the font currently pushed in ImGui is returned.
  return book ? book->get(face, size) : ImGui::GetFont();
}
