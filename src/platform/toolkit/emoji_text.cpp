/*
 * Builds the table of colour emoji and maps texts between their real characters and the code
 * points the 16-bit fonts hold. build_table merges the product's listed emoji with every further
 * character the emoji font maps. Each one above U+FFFF gets a private-use code point counting up
 * from emoji_stand_in_base. table() builds this once, and two indexes find glyphs by code point
 * and by that private-use point. A separate in-use list, under its own mutex, records which emoji
 * the atlases must hold and grows as emoji_text and field_text meet new emoji.
 */
#include "platform/toolkit/emoji_text.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/toolkit/emoji_bitmaps.hpp"
#include "platform/toolkit/fonts.hpp"
#include "platform/utf8.hpp"

namespace {

// The emoji of the product's own texts.
constexpr char32_t product_wide[] = {
    U'🎙', U'🎚', U'🎛', U'🎨', U'💻', U'📁', U'📂', U'📈', U'📊', U'📋', U'📕', U'📖',
    U'📚', U'📥', U'📻', U'🔄', U'🔊', U'🔌', U'🔍', U'🔴', U'🗑', U'🚨', U'🛠',
};
// In the BMP, but drawn in colour too: the text fonts lack them or draw them flat.
constexpr char32_t product_narrow[] = {
    U'⏰', U'⏱', U'⚙', U'⚠', U'✈', U'✏', U'➕', U'➖', U'ℹ',
};

constexpr char32_t variation_selector_15 = 0xFE0E;
constexpr char32_t variation_selector_16 = 0xFE0F;

// What the emoji font maps but is no picture of its own to type: the marks
// and selectors that join or qualify the character before them, and the tags
// of subdivision flags.
bool joins_or_qualifies(char32_t c) {
  return c == 0x20E3 || c == variation_selector_15 || c == variation_selector_16 || (c >= 0xE0000 && c <= 0xE007F);
}

struct Table {
  std::vector<EmojiGlyph> glyphs;
  std::vector<std::pair<char32_t, std::size_t>> by_code_point;  // sorted
  std::vector<std::size_t> by_stand_in;  // the glyph of each wide stand-in, from the base on
};

Table build_table() {
  Table t;
  std::vector<char32_t> wide(std::begin(product_wide), std::end(product_wide));
  std::vector<char32_t> narrow(std::begin(product_narrow), std::end(product_narrow));
  const std::size_t product_wide_count = wide.size();
  const std::size_t product_narrow_count = narrow.size();
  auto known = [](char32_t c) {
    return std::find(std::begin(product_wide), std::end(product_wide), c) != std::end(product_wide) ||
           std::find(std::begin(product_narrow), std::end(product_narrow), c) != std::end(product_narrow);
  };
  for (char32_t c : emoji_font_characters()) {
    // Skips Latin-1 and below, the product's emoji already listed, the joining marks, characters
    // the text fonts draw, and the private-use block itself, where the stand_in values live.
    if (c < 0x100 || known(c) || joins_or_qualifies(c) || text_fonts_hold(c) || (c >= 0xE000 && c <= 0xF8FF)) continue;
    if (c > 0xFFFF) {
      // Past max_wide_emoji, further wide characters are dropped, so their stand_in values stay
      // inside the private-use block.
      if (wide.size() < max_wide_emoji) wide.push_back(c);
    } else {
      narrow.push_back(c);
    }
  }
  auto add_wide = [&](std::size_t i) {
    // Wide emoji i gets emoji_stand_in_base + i, and by_stand_in[i] holds its glyph index, so a
    // stand_in maps back by subtraction.
    t.glyphs.push_back({wide[i], emoji_stand_in_base + static_cast<char32_t>(i)});
    t.by_stand_in.push_back(t.glyphs.size() - 1);
  };
  // A BMP emoji is already a 16-bit character, so its stand_in is itself.
  auto add_narrow = [&](std::size_t i) { t.glyphs.push_back({narrow[i], narrow[i]}); };
  // The product's first, wide then narrow; then the font's others.
  for (std::size_t i = 0; i < product_wide_count; ++i) add_wide(i);
  for (std::size_t i = 0; i < product_narrow_count; ++i) add_narrow(i);
  for (std::size_t i = product_wide_count; i < wide.size(); ++i) add_wide(i);
  for (std::size_t i = product_narrow_count; i < narrow.size(); ++i) add_narrow(i);
  for (std::size_t i = 0; i < t.glyphs.size(); ++i) t.by_code_point.emplace_back(t.glyphs[i].code_point, i);
  std::sort(t.by_code_point.begin(), t.by_code_point.end());
  return t;
}

const Table& table() {
  // A static local: built once, thread-safely, on the first call; building reads the emoji font's
  // characters.
  static const Table t = build_table();
  return t;
}

struct InUse {
  std::mutex mutex;
  std::vector<std::size_t> order;
  std::vector<bool> used;
  // count mirrors order.size(), so emoji_in_use_count can read it without the mutex.
  std::atomic<std::size_t> count{0};
};

InUse& in_use() {
  static InUse state;
  static std::once_flag filled;
  // The product's own emoji are marked used from the start, in table order.
  std::call_once(filled, [] {
    state.used.assign(table().glyphs.size(), false);
    for (std::size_t i = 0; i < product_emoji_count(); ++i) {
      state.order.push_back(i);
      state.used[i] = true;
    }
    state.count = state.order.size();
  });
  return state;
}

std::string map_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    std::size_t len = decode_utf8(text, i, c);
    // On invalid UTF-8 it copies one byte and resumes at the next, so the output keeps every byte.
    if (len == 0) {  // not UTF-8: left for the font to show as it can
      out += text[i++];
      continue;
    }
    // The emoji variation selector is dropped, not drawn.
    if (c == variation_selector_16) {
      i += len;
      continue;
    }
    if (const auto emoji = emoji_of(c)) {
      // Marks the emoji for the atlases. A BMP emoji is written back unchanged, since its stand_in
      // is itself.
      use_emoji(*emoji);
      append_utf8(emoji_glyphs()[*emoji].stand_in, out);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>& cache() {
  // thread_local: each thread has its own cache, so the references it returns are never touched by
  // another thread.
  thread_local std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> mapped;
  return mapped;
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
    const std::size_t len = decode_utf8(text, i, c);
    if (len == 0) {
      out += text[i++];
      continue;
    }
    // f may clear whole, and once it is false it stays false for the rest of the text.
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

std::span<const EmojiGlyph> emoji_glyphs() { return table().glyphs; }

std::size_t product_emoji_count() { return std::size(product_wide) + std::size(product_narrow); }

std::optional<std::size_t> emoji_of(char32_t code_point) {
  const auto& index = table().by_code_point;
  // Every table code point is at least U+0100, so ASCII and Latin-1 characters return here without
  // a search.
  if (index.empty() || code_point < index.front().first) return std::nullopt;  // most text: no search
  // Pairs with index 0 sort first among equal code points, so lower_bound lands on the entry when
  // it exists.
  const auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(code_point, std::size_t{0}));
  if (it == index.end() || it->first != code_point) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> emoji_of_stand_in(char32_t stand_in) {
  // BMP emoji are their own stand_in and are found directly.
  if (stand_in < emoji_stand_in_base) return emoji_of(stand_in);
  const auto& wide = table().by_stand_in;
  const std::size_t k = stand_in - emoji_stand_in_base;
  // Beyond the wide entries the value is looked up as an ordinary code point.
  if (k < wide.size()) return wide[k];
  return emoji_of(stand_in);
}

std::vector<std::size_t> emoji_in_use() {
  InUse& state = in_use();
  std::lock_guard lock(state.mutex);
  return state.order;
}

std::size_t emoji_in_use_count() { return in_use().count.load(); }

void use_emoji(std::size_t index) {
  InUse& state = in_use();
  std::lock_guard lock(state.mutex);
  if (index >= state.used.size() || state.used[index]) return;
  state.used[index] = true;
  state.order.push_back(index);
  state.count = state.order.size();
}

const std::string& emoji_text(std::string_view text) {
  auto& mapped = cache();
  auto it = mapped.find(text);
  if (it == mapped.end()) it = mapped.emplace(std::string(text), map_text(text)).first;
  return it->second;
}

void trim_emoji_text_cache(std::size_t keep_at_most) {
  // Clears the whole cache, not just the oldest entries, which invalidates every reference
  // emoji_text has returned.
  if (cache().size() > keep_at_most) cache().clear();
}

std::size_t emoji_text_cache_size() { return cache().size(); }

bool field_text(std::string_view text, std::string& shown) {
  return map_code_points(text, shown, [](char32_t c, bool& whole) -> char32_t {
    const auto emoji = emoji_of(c);
    if (emoji) use_emoji(*emoji);  // the field draws it from the atlas
    // BMP characters stay as they are; the variation selectors have zero-width glyphs in every
    // font.
    if (c <= 0xFFFF) return 0;
    if (emoji) return emoji_glyphs()[*emoji].stand_in;
    // A character above U+FFFF with no emoji is copied unchanged, and the false result tells the
    // caller that a 16-bit field would lose it.
    whole = false;
    return 0;
  });
}

std::string from_field_text(std::string_view shown) {
  std::string out;
  map_code_points(shown, out, [](char32_t c, bool&) -> char32_t {
    // Only code points in the private-use block can be stand_in values; anything else is kept.
    if (c < emoji_stand_in_base || c > 0xF8FF) return 0;
    const auto emoji = emoji_of_stand_in(c);
    // Private-use characters that map to no wide emoji stay as typed.
    if (!emoji || emoji_glyphs()[*emoji].code_point == c) return 0;
    return emoji_glyphs()[*emoji].code_point;
  });
  return out;
}
