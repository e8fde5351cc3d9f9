#include "platform/toolkit/emoji_text.hpp"

#include "platform/utf8.hpp"

#include <array>
#include <unordered_map>

namespace {

constexpr char32_t wide_emoji[] = {
    U'🎙', U'🎚', U'🎛', U'🎨', U'💻', U'📁', U'📂', U'📈', U'📊', U'📋', U'📕', U'📖',
    U'📚', U'📥', U'📻', U'🔄', U'🔊', U'🔌', U'🔍', U'🔴', U'🗑', U'🚨', U'🛠',
};
// In the BMP, but drawn in colour too: the text fonts lack them or draw them flat.
constexpr char32_t narrow_emoji[] = {
    U'⏰', U'⏱', U'⚙', U'⚠', U'✈', U'✏', U'➕', U'➖', U'ℹ',
};

constexpr std::size_t emoji_count = std::size(wide_emoji) + std::size(narrow_emoji);

constexpr std::array<EmojiGlyph, emoji_count> make_table() {
  std::array<EmojiGlyph, emoji_count> table{};
  std::size_t i = 0;
  for (char32_t c : wide_emoji) {
    table[i] = {c, emoji_stand_in_base + static_cast<char32_t>(i)};
    ++i;
  }
  for (char32_t c : narrow_emoji) table[i++] = {c, c};
  return table;
}
constexpr auto emoji_table = make_table();

constexpr char32_t variation_selector_16 = 0xFE0F;

std::string map_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    std::size_t len = decode_utf8(text, i, c);
    if (len == 0) {  // not UTF-8: left for the font to show as it can
      out += text[i++];
      continue;
    }
    if (c == variation_selector_16) {
      i += len;
      continue;
    }
    bool replaced = false;
    if (c > 0xFFFF) {
      for (const EmojiGlyph& g : emoji_table) {
        if (g.code_point == c) {
          append_utf8(g.stand_in, out);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>& cache() {
  thread_local std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> mapped;
  return mapped;
}

}  // namespace

std::span<const EmojiGlyph> emoji_glyphs() { return emoji_table; }

const std::string& emoji_text(std::string_view text) {
  auto& mapped = cache();
  auto it = mapped.find(text);
  if (it == mapped.end()) it = mapped.emplace(std::string(text), map_text(text)).first;
  return it->second;
}

void trim_emoji_text_cache(std::size_t keep_at_most) {
  if (cache().size() > keep_at_most) cache().clear();
}

std::size_t emoji_text_cache_size() { return cache().size(); }
