#include "platform/toolkit/typed_text.hpp"

#include "platform/toolkit/emoji_text.hpp"
#include "platform/utf8.hpp"

namespace {

constexpr char32_t replacement = 0xFFFD;
constexpr ImWchar first_carrier = 0xD800;

bool private_use(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// What stands for a character in a field's 16-bit text (a stand-in for an
// emoji above U+FFFF, U+FFFD for a character that cannot be shown), or the
// character itself.
char32_t field_character(char32_t c) {
  if (c > 0xFFFF) {
    const auto emoji = emoji_of(c);
    return emoji ? emoji_glyphs()[*emoji].stand_in : replacement;
  }
  return private_use(c) || (c >= 0xD800 && c <= 0xDFFF) ? replacement : c;
}

}  // namespace

void add_typed_text(ImGuiIO& io, std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const std::size_t len = decode_utf8(utf8, i, c);
    i += len == 0 ? 1 : len;
    const char32_t shown = len == 0 ? replacement : field_character(c);
    // ImGui drops private-use characters typed on a keyboard: the stand-in
    // travels as a surrogate and is put back by the field's filter.
    if (private_use(shown)) {
      io.AddInputCharacter(first_carrier + static_cast<unsigned>(shown - emoji_stand_in_base));
    } else {
      io.AddInputCharacter(static_cast<unsigned>(shown));
    }
  }
}

int typed_character_filter(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag != ImGuiInputTextFlags_CallbackCharFilter) return 0;
  char32_t c = data->EventChar;
  if (c >= 0xD800 && c <= 0xDFFF) c = emoji_stand_in_base + (c - first_carrier);
  bool shown = false;
  if (const auto emoji = emoji_of_stand_in(c)) {
    use_emoji(*emoji);  // its picture comes into the atlas before the next frame
    shown = true;
  } else if (c != replacement && !private_use(c)) {
    shown = ImGui::GetFont()->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
  }
  if (!shown) {
    if (auto* typed = static_cast<TypedCharacters*>(data->UserData)) typed->refused = true;
    data->EventChar = 0;
    return 1;
  }
  data->EventChar = static_cast<ImWchar>(c);
  return 0;
}

std::string clipboard_text_for_field(std::string_view clipboard) {
  std::string out;
  out.reserve(clipboard.size());
  for (std::size_t i = 0; i < clipboard.size();) {
    char32_t c = 0;
    const std::size_t len = decode_utf8(clipboard, i, c);
    i += len == 0 ? 1 : len;
    append_utf8(len == 0 ? replacement : field_character(c), out);
  }
  return out;
}

std::string clipboard_text_from_field(std::string_view copied) { return from_field_text(copied); }
