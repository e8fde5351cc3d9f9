#pragma once
// The persisted part of the App: the ordered table of its 202 settings keys,
// the text form of each value in the settings table and the rule by which a
// stored text is read back. The same table drives reading and saving.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "database/store.hpp"
#include "gui/app/app.hpp"

// --- Text forms -------------------------------------------------------------

// Shortest decimal text that reads back to the same float, never in exponent
// form, no ".0" on whole numbers: "460", "12.5", "0.0000001"; "NaN", "inf", "-inf".
std::string float_text(float value);
constexpr std::string_view bool_text(bool value) { return value ? "1" : "0"; }
std::string_view theme_name(Theme theme);        // "Dark", "MediumDark", "Colorful", "Light"
std::string_view radio_model_name(RadioModel m);  // "IC-7300"...
std::string_view mode_name(std::uint8_t code);    // "LSB", "USB", "AM", "CW", "FM"; other codes as "USB"

// --- Reading rules; nullopt means a bad text ----------------------------------

// True exactly for "1".
constexpr bool parse_bool(std::string_view text) { return text == "1"; }

// An optional single "+", then ASCII digits whose value fits T. Leading zeros are fine.
template <class T>
  requires std::is_unsigned_v<T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Decimal with optional sign, fraction and exponent, or inf / infinity / nan in
// any letter case. Values beyond the float range read as infinity or zero.
std::optional<float> parse_float(std::string_view text);

RadioModel parse_radio_model(std::string_view text);  // anything unknown: IC-7300
Theme parse_theme(std::string_view text);             // anything unknown: Dark
std::uint8_t parse_mode(std::string_view text);       // anything unknown: USB

// --- Limits the reading keeps, so that stored texts cannot break the data model

// Waterfall width and height: at least one column and one row, and an image
// (width × height colours) that stays small enough to allocate.
inline constexpr std::uint32_t max_waterfall_side = 4096;
// A slot's duration and interval become time spans: finite, not negative, at most a day.
inline constexpr float max_keyer_seconds = 86400.0f;

// --- The table ------------------------------------------------------------------

enum class SettingKind : std::uint8_t { Boolean, Unsigned, Float, Text, Radio, Theme, Mode };

// A key's text, kept inside the entry so that the generated slot keys need no storage.
struct KeyText {
  std::array<char, 32> chars{};
  std::size_t size = 0;

  constexpr KeyText() = default;
  constexpr KeyText(std::string_view text) { append(text); }  // NOLINT: implicit by design
  constexpr KeyText& append(std::string_view text) {
    for (char c : text) chars[size++] = c;
    return *this;
  }
  constexpr KeyText& append_number(std::size_t n) {
    char digits[20];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count != 0) chars[size++] = digits[--count];
    return *this;
  }
  constexpr std::string_view view() const { return {chars.data(), size}; }
};

// A pass of reading over the App. The single-VFO keys (`frequency`, `mode`,
// `filter`, `is_data_mode`) are read here, not into a VFO: they are only the
// defaults of the two VFOs' keys read after them.
struct SettingsReading {
  App& app;
  VfoState single_vfo;
};

struct SettingsKey {
  KeyText name;
  SettingKind kind = SettingKind::Text;
  std::uint8_t slot = 0;  // call launcher slot of the per-slot keys
  // Sets the field from the stored text (null: the key is absent), by the key's
  // reading rule and default; the default may use fields read earlier in the table.
  void (*read)(SettingsReading& reading, std::size_t slot, const std::string* stored) = nullptr;
  // The field's current value in its text form.
  std::string (*write)(const App& app, std::size_t slot) = nullptr;

  constexpr std::string_view key() const { return name.view(); }
};

inline constexpr std::size_t settings_key_count = 202;
inline constexpr std::size_t keyer_slot_keys_begin = 100;  // index of keyer_label_0
inline constexpr std::size_t window_size_keys_begin = 43;  // index of vfo_window_width
inline constexpr std::size_t window_size_key_count = 22;

// In saving order; a key is read after every key its default depends on.
extern const std::array<SettingsKey, settings_key_count> settings_keys;

const SettingsKey* find_settings_key(std::string_view key);

// Reads every key of the table from the map, in table order. Keys the table
// does not list are ignored.
void read_settings(App& app, const SettingsMap& stored);

std::string setting_text(const App& app, const SettingsKey& key);
// All 202 keys with their current values, in table order.
SettingsPairs settings_pairs(const App& app);
