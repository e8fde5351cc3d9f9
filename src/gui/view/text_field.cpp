/*
 * Converts a text between its stored form and the form the field edits, then runs the ImGui field
 * on the converted copy. Both directions go through map_code_points, which decodes UTF-8 and
 * passes each code point to a mapping. Malformed bytes and unmapped characters are copied
 * unchanged. The string is written back only when the edited copy differs, so an untouched field
 * leaves it byte for byte.
 */
#include "gui/view/text_field.hpp"

#include <imgui_stdlib.h>  // after imgui.h, which it needs

#include "platform/toolkit/emoji_text.hpp"
#include "platform/utf8.hpp"

namespace {

// One UTF-8 sequence at text[i]: its length, or 0 when malformed.
std::size_t decode(std::string_view text, std::size_t i, char32_t& out) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
  // 11110xxx gives 4. Any other lead byte gives 0, so 0xC3 gives 2 and a stray continuation byte
  // gives 0.
  const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A sequence that would run past the end is malformed.
  if (len == 0 || i + len > text.size()) return 0;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  out = c;
  return len;
}

// Maps each character through f (code point -> code point, or 0 to keep it);
// false when f reports a character it cannot map.
template <class F>
bool map_code_points(std::string_view text, std::string& out, F&& f) {
  out.clear();
  out.reserve(text.size());
  bool whole = true;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t len = decode(text, i, c);
    // A malformed byte is copied on its own, and decoding resumes at the next byte.
    if (len == 0) {
      out += text[i++];
      continue;
    }
    const char32_t mapped = f(c, whole);
    if (mapped != 0)
      append_utf8(mapped, out);
    else
      out.append(text.substr(i, len));
    i += len;
  }
  return whole;
}

}  // namespace

bool field_text(std::string_view text, std::string& shown) {
  return map_code_points(text, shown, [](char32_t c, bool& whole) -> char32_t {
    if (c <= 0xFFFF) return 0;
    for (const EmojiGlyph& g : emoji_glyphs())
      if (g.code_point == c) return g.stand_in;
    whole = false;
    return 0;
  });
}

std::string from_field_text(std::string_view shown) {
  std::string out;
  map_code_points(shown, out, [](char32_t c, bool&) -> char32_t {
    if (c < emoji_stand_in_base || c > 0xF8FF) return 0;
    for (const EmojiGlyph& g : emoji_glyphs())
      if (g.stand_in == c && g.code_point != c) return g.code_point;
    return 0;
  });
  return out;
}

bool text_field(const char* id, const char* hint, std::string& text, float width, ImGuiInputTextFlags flags) {
  std::string shown;
  if (!field_text(text, shown)) flags |= ImGuiInputTextFlags_ReadOnly;
  const std::string before = shown;
  ImGui::SetNextItemWidth(width);
  const bool result = hint ? ImGui::InputTextWithHint(id, hint, &shown, flags) : ImGui::InputText(id, &shown, flags);
  // The comparison is against the converted copy, so the stored text is only rebuilt after a real
  // edit.
  if (shown != before) text = from_field_text(shown);
  return result;
}
