#pragma once
// The text fonts of one ImGui context: DejaVu with the French ranges, and the
// colour emoji as glyphs of every font. A font asked for that the atlas does
// not hold yet is added at the next build, between frames.
#include <imgui.h>

#include <cstdint>
#include <utility>
#include <vector>

enum class FontFace : std::uint8_t { Proportional, Strong, Italic, Monospace, MonospaceStrong };

inline constexpr float default_font_size = 14.0f;

// True when the text fonts hold the character (French text and the few
// symbols of the texts); the emoji come apart.
bool text_fonts_hold(char32_t c);

struct FontRequest {
  FontFace face = FontFace::Proportional;
  float size = default_font_size;
};

class FontBook {
 public:
  explicit FontBook(ImFontAtlas& atlas);
  FontBook(const FontBook&) = delete;
  FontBook& operator=(const FontBook&) = delete;

  // Built at the next build().
  void want(FontFace face, float size);
  // The font when built; otherwise noted for the next build, and meanwhile
  // the nearest built size of the face (or the default font).
  ImFont* get(FontFace face, float size);
  // Also when an emoji came into use since the last build.
  bool needs_build() const;
  // Adds the noted fonts and the emoji that came into use, and rebuilds the
  // atlas pixels (RGBA32, emoji in colour). Not during a frame of the atlas'
  // context: the caller re-uploads the texture afterwards.
  void build();
  std::vector<FontRequest> built() const;
  ImFont* default_font() const;

 private:
  using Key = std::pair<FontFace, int>;  // size in quarter pixels
  struct EmojiRect {
    int rect_id;
    std::size_t emoji;
    int height;
  };
  void add_font(Key key);
  void add_emoji(ImFont* f, std::size_t emoji, int height);

  ImFontAtlas& atlas_;
  std::vector<std::pair<Key, ImFont*>> fonts_;  // in build order; the first is the default
  std::vector<Key> pending_;
  std::vector<EmojiRect> emoji_rects_;
  std::vector<std::size_t> emoji_added_;  // emoji_in_use() as every font holds it
};

// The font book of the current ImGui context (io.UserData), set by the
// toolkit and by the headless helper.
void set_font_book(FontBook* book);
FontBook* current_font_book();

// A font of the current context; the default font when it has no book.
ImFont* font(FontFace face, float size = default_font_size);

// Pushes a font for a scope.
class FontScope {
 public:
  FontScope(FontFace face, float size) { ImGui::PushFont(font(face, size)); }
  ~FontScope() { ImGui::PopFont(); }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;
};
