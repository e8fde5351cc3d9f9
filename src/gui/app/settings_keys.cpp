/*
 * Converts settings values to and from text and builds a compile-time table of SettingsKey
 * entries, one per stored key. Each entry pairs the key's text with generated read and write
 * functions, made from a field locator, a default and a Rule. read_settings walks the table in
 * order and gives each key its stored text or null. That order matters in two places: baud_rate's
 * default reads selected_radio, which is read earlier, and the per-VFO keys default to single-VFO
 * values read into SettingsReading before them. settings_pairs writes every key back as text in
 * the same order.
 */
#include "gui/app/settings_keys.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <fmt/format.h>

#include "gui/app/window_registry.hpp"

// --- Text forms -----------------------------------------------------------------

std::string float_text(float value) {
  // NaN and the infinities are handled first because the digit layout below needs a finite value.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest round-trip digits come in scientific form; lay them out plainly.
  char buffer[64];
  // Shortest round-trip digits in scientific form: 1234.5 gives "1.2345e+03".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  std::string_view exponent_text = text.substr(e + 1);
  // to_chars always writes a sign on the exponent, and from_chars does not accept a leading '+',
  // so the '+' is removed first.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  // For "1.2345e+03" the digits are "12345" and point is 4, so the result is "1234.5". For
  // "1.5e-03", point is -2, so two zeros follow "0." and the result is "0.0015". For "2.5e+01",
  // point equals the digit count, so the result is "25" with no point.
  const long point = exponent + 1;  // digits before the decimal point
  const long count = static_cast<long>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

namespace {

// Each name's position is the Theme value that theme_name and parse_theme convert through.
constexpr std::array<std::string_view, 4> theme_names = {"Dark", "MediumDark", "Colorful", "Light"};

// Only a is lowered to lower case, so b must already be lower case. The callers pass "inf",
// "infinity" and "nan".
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For a number too large or too small for a float: whether it lies above 1,
// from the place of its first significant digit and its exponent. A zero
// mantissa is never above 1, whatever its exponent.
bool beyond_one(std::string_view number) {
  std::size_t i = 0;
  long place = 0;  // power of ten of the first significant digit, before the exponent
  bool significant = false;
  while (i < number.size() && is_digit(number[i])) {
    if (significant) ++place;
    else if (number[i] != '0') significant = true;
    ++i;
  }
  if (i < number.size() && number[i] == '.') {
    ++i;
    while (i < number.size() && is_digit(number[i])) {
      if (!significant) {
        --place;
        significant = number[i] != '0';
      }
      ++i;
    }
  }
  if (!significant) return false;
  long exponent = 0;
  // parse_float has already checked the shape, so an "e" here is followed by at least one digit,
  // after an optional sign.
  if (i < number.size()) {  // at the "e"
    ++i;
    bool negative = false;
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    // The exponent is capped at 10^9 so that a very long exponent string cannot overflow the long.
    for (; i < number.size(); ++i) exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000L);
    if (negative) exponent = -exponent;
  }
  return place + exponent > 0;
}

}  // namespace

// An out-of-range Theme value falls back to the first name.
std::string_view theme_name(Theme theme) {
  const auto index = static_cast<std::size_t>(theme);
  return index < theme_names.size() ? theme_names[index] : theme_names[0];
}

std::string_view radio_model_name(RadioModel m) {
  const auto index = static_cast<std::size_t>(m);
  return index < radio_model_texts.size() ? radio_model_texts[index] : radio_model_texts[0];
}

// Any code other than the four listed, including the USB code itself, is written as "USB".
std::string_view mode_name(std::uint8_t code) {
  switch (code) {
    case mode_code::lsb: return "LSB";
    case mode_code::am: return "AM";
    case mode_code::cw: return "CW";
    case mode_code::fm: return "FM";
    default: return "USB";
  }
}

// --- Reading rules --------------------------------------------------------------------

std::optional<float> parse_float(std::string_view text) {
  // The sign is taken off here for every form, including inf and nan, because from_chars does not
  // accept a '+'. It is applied again at the end.
  std::string_view number = text;
  bool negative = false;
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  if (equals_ignoring_case(number, "inf") || equals_ignoring_case(number, "infinity"))
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  if (equals_ignoring_case(number, "nan")) return std::numeric_limits<float>::quiet_NaN();

  // digits [. digits] [e [sign] digits], with at least one digit before the exponent
  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  while (i < number.size() && is_digit(number[i])) ++i, ++mantissa_digits;
  if (i < number.size() && number[i] == '.') {
    ++i;
    while (i < number.size() && is_digit(number[i])) ++i, ++mantissa_digits;
  }
  // At least one mantissa digit is required, so ".5" and "1." pass, while ".", "e5" and "" are
  // rejected.
  if (mantissa_digits == 0) return std::nullopt;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < number.size() && is_digit(number[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  // Trailing text, such as a blank or a unit, rejects the whole value.
  if (i != number.size()) return std::nullopt;

  float value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars gives no value for an out-of-range number, so beyond_one decides between infinity
  // and 0; for example, "1e39" becomes infinity.
  if (ec == std::errc::result_out_of_range) {
    value = beyond_one(number) ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (ec != std::errc() || end != number.data() + number.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

RadioModel parse_radio_model(std::string_view text) {
  // The search starts at index 1, so any text that matches no later entry gives Ic7300. The match
  // is case-sensitive.
  for (std::size_t i = 1; i < radio_model_texts.size(); ++i)
    if (text == radio_model_texts[i]) return static_cast<RadioModel>(i);
  return RadioModel::Ic7300;
}

Theme parse_theme(std::string_view text) {
  // "Dark", unknown names and names in another case such as "light" all give Theme::Dark.
  for (std::size_t i = 1; i < theme_names.size(); ++i)
    if (text == theme_names[i]) return static_cast<Theme>(i);
  return Theme::Dark;
}

// Case-sensitive; any other text, including "usb", gives the USB code.
std::uint8_t parse_mode(std::string_view text) {
  if (text == "AM") return mode_code::am;
  if (text == "CW") return mode_code::cw;
  if (text == "FM") return mode_code::fm;
  if (text == "LSB") return mode_code::lsb;
  return mode_code::usb;
}

// --- The table ----------------------------------------------------------------------

namespace {

// Reading rules beyond the one of the field's type.
enum class Rule : std::uint8_t {
  Plain,
  Mode,           // a mode code read and written by name
  BaudRate,       // a bad text gives 115200, not the default
  WaterfallSide,  // 1 to max_waterfall_side
  KeyerSeconds,   // finite, 0 to max_keyer_seconds
};

// The type the locator's pointer points to, for example the type of af_gain for a locator that
// returns &a.af_gain.
template <auto Locate>
using FieldType = std::remove_cvref_t<decltype(*Locate(std::declval<App&>(), std::size_t{}))>;
template <auto Member>
using VfoFieldType = std::remove_cvref_t<decltype(std::declval<VfoState&>().*Member)>;

template <class T, Rule R>
constexpr SettingKind kind_of() {
  // The Mode rule is checked before the type because a mode code is an unsigned byte. Any type not
  // listed must be unsigned, and the static_assert stops a build that breaks this.
  if constexpr (R == Rule::Mode) return SettingKind::Mode;
  else if constexpr (std::is_same_v<T, bool>) return SettingKind::Boolean;
  else if constexpr (std::is_same_v<T, float>) return SettingKind::Float;
  else if constexpr (std::is_same_v<T, std::string>) return SettingKind::Text;
  else if constexpr (std::is_same_v<T, RadioModel>) return SettingKind::Radio;
  else if constexpr (std::is_same_v<T, Theme>) return SettingKind::Theme;
  else {
    static_assert(std::is_unsigned_v<T>);
    return SettingKind::Unsigned;
  }
}

// A default is a constant, or computed from what is read so far (the App, or
// the single-VFO keys) and the slot.
template <class T, auto Default>
T default_of(const SettingsReading& reading, std::size_t slot) {
  // A default can be a callable on the App, a callable on the SettingsReading, or a constant
  // converted to T. For example, APP_KEY(vfo_step, 10) gives T(10).
  if constexpr (std::is_invocable_v<decltype(Default), const App&, std::size_t>) return T(Default(reading.app, slot));
  else if constexpr (std::is_invocable_v<decltype(Default), const SettingsReading&, std::size_t>)
    return T(Default(reading, slot));
  else return T(Default);
}

template <class T, Rule R>
std::optional<T> parse_as(const std::string& text) {
  if constexpr (R == Rule::Mode) return parse_mode(text);
  else if constexpr (std::is_same_v<T, bool>) return parse_bool(text);
  else if constexpr (std::is_same_v<T, float>) return parse_float(text);
  else if constexpr (std::is_same_v<T, std::string>) return text;
  else if constexpr (std::is_same_v<T, RadioModel>) return parse_radio_model(text);
  else if constexpr (std::is_same_v<T, Theme>) return parse_theme(text);
  else return parse_unsigned<T>(text);
}

template <class T, Rule R>
bool within_limits(const T& value) {
  // A parsed value outside these limits is discarded and the default is kept; for example, a
  // stored waterfall width of "0" leaves 475.
  if constexpr (R == Rule::WaterfallSide) return value >= 1 && value <= max_waterfall_side;
  else if constexpr (R == Rule::KeyerSeconds) return std::isfinite(value) && value >= 0 && value <= max_keyer_seconds;
  else return true;
}

// The stored text by the key's reading rule, or its default.
template <class T, auto Default, Rule R>
T read_value(const SettingsReading& reading, std::size_t slot, const std::string* stored) {
  // The default is computed even when a stored text will replace it.
  T value = default_of<T, Default>(reading, slot);
  if (stored) {
    std::optional<T> parsed = parse_as<T, R>(*stored);
    // Under BaudRate, an unreadable text becomes 115200, while a missing key keeps the default.
    // With an IC-7100 selected, "abc" gives 115200, but no key at all gives 19200.
    if constexpr (R == Rule::BaudRate) {
      if (!parsed) parsed = T{115200};
    }
    if (parsed && within_limits<T, R>(*parsed)) value = std::move(*parsed);
  }
  return value;
}

template <class T, Rule R>
std::string text_of(const T& value) {
  // Unsigned fields, including byte-sized ones, are written as decimal numbers through fmt.
  if constexpr (R == Rule::Mode) return std::string(mode_name(value));
  else if constexpr (std::is_same_v<T, bool>) return std::string(bool_text(value));
  else if constexpr (std::is_same_v<T, float>) return float_text(value);
  else if constexpr (std::is_same_v<T, std::string>) return value;
  else if constexpr (std::is_same_v<T, RadioModel>) return std::string(radio_model_name(value));
  else if constexpr (std::is_same_v<T, Theme>) return std::string(theme_name(value));
  else return fmt::format("{}", value);
}

template <auto Locate, auto Default, Rule R>
void read_key(SettingsReading& reading, std::size_t slot, const std::string* stored) {
  *Locate(reading.app, slot) = read_value<FieldType<Locate>, Default, R>(reading, slot, stored);
}

template <auto Locate, Rule R>
std::string write_key(const App& app, std::size_t slot) {
  return text_of<FieldType<Locate>, R>(*Locate(app, slot));
}

template <auto Locate, auto Default, Rule R = Rule::Plain>
constexpr SettingsKey make_key(KeyText name, std::size_t slot = 0) {
  using T = FieldType<Locate>;
  // The slot is stored as a byte, and the read and write functions are pointers to the
  // instantiations for this locator, default and rule.
  return SettingsKey{name, kind_of<T, R>(), static_cast<std::uint8_t>(slot), &read_key<Locate, Default, R>,
                     &write_key<Locate, R>};
}

// A single-VFO key: read for the VFO keys' defaults, written from the active VFO.
template <auto Member, auto Default, Rule R>
void read_single_vfo_key(SettingsReading& reading, std::size_t slot, const std::string* stored) {
  // The value goes to reading.single_vfo, not to the App; only the per-VFO keys' defaults read it.
  reading.single_vfo.*Member = read_value<VfoFieldType<Member>, Default, R>(reading, slot, stored);
}

template <auto Member, Rule R>
std::string write_single_vfo_key(const App& app, std::size_t) {
  return text_of<VfoFieldType<Member>, R>(app.vfo().*Member);
}

template <auto Member, auto Default, Rule R = Rule::Plain>
constexpr SettingsKey make_single_vfo_key(KeyText name) {
  return SettingsKey{name, kind_of<VfoFieldType<Member>, R>(), 0, &read_single_vfo_key<Member, Default, R>,
                     &write_single_vfo_key<Member, R>};
}

// The key text is the field's name, so the two cannot drift apart.
#define APP_KEY(field, ...) make_key<[](auto& a, std::size_t) { return &a.field; }, __VA_ARGS__>(KeyText(std::string_view(#field)))
#define WATERFALL_KEY(field, ...) \
  make_key<[](auto& a, std::size_t) { return &a.waterfall.field; }, __VA_ARGS__>(KeyText(std::string_view(#field)))

// A float default as a callable: not every compiler takes a float as a template argument.
#define FLOAT_DEFAULT(value) [](const App&, std::size_t) { return value; }

// The single-VFO keys, and each VFO's own, which defaults to the single one.
#define SINGLE_VFO_KEY(field, ...) make_single_vfo_key<&VfoState::field, __VA_ARGS__>(KeyText(std::string_view(#field)))
// The key text is the name argument, not the field. The default is the same field of
// reading.single_vfo, and __VA_OPT__ adds the comma only when a rule is passed.
#define VFO_KEY(name, index, field, ...)                                                          \
  make_key<[](auto& a, std::size_t) { return &a.vfos[index].field; },                            \
           [](const SettingsReading& r, std::size_t) { return r.single_vfo.field; } __VA_OPT__(, ) \
               __VA_ARGS__>(KeyText(std::string_view(#name)))

// A window's show flag and its geometry, in its row of the registry; the
// defaults are the row's own.
#define SHOW_KEY(name, row)                                                                             \
  make_key<[](auto& a, std::size_t) { return &a.windows[row].show; }, floating_window(row).shown_by_default>( \
      KeyText(std::string_view(#name)))
// The window row is found by its geometry prefix, for example "vfo_window_", and the key text is
// that prefix plus the side, such as "vfo_window_width". The default is that row's default
// geometry.
#define GEOMETRY_KEY(w, side)                                                                              \
  make_key<[](auto& a, std::size_t) { return &a.windows[*row_by_geometry_prefix(#w "_window_")].geometry.side; }, \
           [](const App&, std::size_t) {                                                                   \
             return default_geometry(floating_window(*row_by_geometry_prefix(#w "_window_"))).side;        \
           }>(KeyText(std::string_view(#w "_window_" #side)))
// Width and height, then x and y, of a window, by its geometry key prefix.
#define SIZE_KEYS(w) GEOMETRY_KEY(w, width), GEOMETRY_KEY(w, height)
#define POSITION_KEYS(w) GEOMETRY_KEY(w, x), GEOMETRY_KEY(w, y)

// The array size is keyer_slot_keys_begin, because the keyer slot keys follow these. The order
// matters: selected_radio comes before baud_rate, and the four single-VFO keys come before the
// VFO_KEY entries that default to them.
constexpr std::array<SettingsKey, keyer_slot_keys_begin> base_keys = {
    APP_KEY(selected_radio, RadioModel::Ic7300),
    APP_KEY(selected_theme, Theme::Dark),
    APP_KEY(port_name,
            [](const App& a, std::size_t) { return a.serial_ports.empty() ? std::string("COM3") : a.serial_ports[0]; }),
    APP_KEY(baud_rate, [](const App& a, std::size_t) { return a.selected_radio == RadioModel::Ic7100 ? 19200 : 115200; },
            Rule::BaudRate),
    APP_KEY(audio_input_device, [](const App&, std::size_t) { return std::string(); }),
    APP_KEY(audio_output_device, [](const App&, std::size_t) { return std::string(); }),
    APP_KEY(audio_monitor_device, [](const App&, std::size_t) { return std::string(); }),
    APP_KEY(audio_mic_device, [](const App&, std::size_t) { return std::string(); }),
    APP_KEY(rx_audio_monitor, false),
    SINGLE_VFO_KEY(frequency, 14'074'000),
    SINGLE_VFO_KEY(mode, mode_code::usb, Rule::Mode),
    SINGLE_VFO_KEY(filter, 1),
    SINGLE_VFO_KEY(is_data_mode, false),
    APP_KEY(vfo_step, 10),
    APP_KEY(af_gain, 60),
    APP_KEY(rf_gain, 255),
    APP_KEY(squelch, 0),
    APP_KEY(mic_gain, 128),
    APP_KEY(rf_power, 255),
    APP_KEY(comp_level, 128),
    APP_KEY(monitor_level, 128),
    APP_KEY(preamp, 0),
    APP_KEY(attenuator, false),
    APP_KEY(agc, 2),
    APP_KEY(tuner, false),
    APP_KEY(noise_blanker, false),
    APP_KEY(noise_reduction, false),
    APP_KEY(noise_blanker_level, 128),
    APP_KEY(noise_reduction_level, 128),
    SHOW_KEY(scope_show_window, WindowRow::Scope),
    APP_KEY(scope_enabled, false),
    APP_KEY(scope_span, 50'000),
    WATERFALL_KEY(scope_waterfall_offset, FLOAT_DEFAULT(25.0f)),
    WATERFALL_KEY(scope_waterfall_gain, FLOAT_DEFAULT(1.0f)),
    WATERFALL_KEY(scope_waterfall_palette, 0),
    WATERFALL_KEY(scope_waterfall_width, 475, Rule::WaterfallSide),
    WATERFALL_KEY(scope_waterfall_height, 100, Rule::WaterfallSide),
    SHOW_KEY(show_vfo_window, WindowRow::Vfo),
    SHOW_KEY(show_mid_window, WindowRow::Mid),
    SHOW_KEY(show_right_window, WindowRow::Right),
    APP_KEY(show_keyer_window, false),
    SHOW_KEY(show_clock_window, WindowRow::Clock),
    SHOW_KEY(show_menu_window, WindowRow::Menu),
    SIZE_KEYS(vfo),
    SIZE_KEYS(mid),
    SIZE_KEYS(right),
    SIZE_KEYS(scope),
    SIZE_KEYS(keyer),
    SIZE_KEYS(clock),
    SIZE_KEYS(menu),
    SIZE_KEYS(mem),
    SIZE_KEYS(config),
    SIZE_KEYS(wiki),
    SIZE_KEYS(csv),
    POSITION_KEYS(vfo),
    POSITION_KEYS(mid),
    POSITION_KEYS(right),
    POSITION_KEYS(scope),
    POSITION_KEYS(keyer),
    POSITION_KEYS(clock),
    POSITION_KEYS(menu),
    POSITION_KEYS(mem),
    POSITION_KEYS(config),
    POSITION_KEYS(wiki),
    POSITION_KEYS(csv),
    APP_KEY(tx_lock, false),
    APP_KEY(usb_rx_level, 128),
    APP_KEY(usb_tx_level, 128),
    APP_KEY(active_vfo, 0),
    APP_KEY(split_active, false),
    // The two VFOs default to the single-VFO keys read above.
    VFO_KEY(frequency_a, 0, frequency),
    VFO_KEY(frequency_b, 1, frequency),
    VFO_KEY(mode_a, 0, mode, Rule::Mode),
    VFO_KEY(mode_b, 1, mode, Rule::Mode),
    VFO_KEY(filter_a, 0, filter),
    VFO_KEY(filter_b, 1, filter),
    VFO_KEY(is_data_mode_a, 0, is_data_mode),
    VFO_KEY(is_data_mode_b, 1, is_data_mode),
};

#undef POSITION_KEYS
#undef SIZE_KEYS
#undef GEOMETRY_KEY
#undef SHOW_KEY
#undef VFO_KEY
#undef SINGLE_VFO_KEY
#undef WATERFALL_KEY
#undef APP_KEY

constexpr KeyText slot_key(std::string_view prefix, std::size_t slot) {
  KeyText text(prefix);
  text.append_number(slot);
  return text;
}

// Adds the base keys, then five keys per keyer slot, then two final keys. Their total has to equal
// settings_key_count, and the check below enforces this.
constexpr std::array<SettingsKey, settings_key_count> make_settings_keys() {
  std::array<SettingsKey, settings_key_count> keys{};
  std::size_t at = 0;
  for (const auto& key : base_keys) keys[at++] = key;
  for (std::size_t i = 0; i < keyer_slot_count; ++i) {
    // The default label counts from 1, so slot 0 gets "Slot Mémoire #1".
    keys[at++] = make_key<[](auto& a, std::size_t s) { return &a.keyer.keyer_slots[s].label; },
                          [](const App&, std::size_t s) { return fmt::format("Slot Mémoire #{}", s + 1); }>(
        slot_key("keyer_label_", i), i);
    // Durations default to 5 s and intervals to 10 s. Stored values must be finite and lie between
    // 0 and max_keyer_seconds.
    keys[at++] = make_key<[](auto& a, std::size_t s) { return &a.keyer.keyer_slots[s].duration; }, FLOAT_DEFAULT(5.0f),
                          Rule::KeyerSeconds>(slot_key("keyer_duration_", i), i);
    keys[at++] = make_key<[](auto& a, std::size_t s) { return &a.keyer.keyer_slots[s].interval; }, FLOAT_DEFAULT(10.0f),
                          Rule::KeyerSeconds>(slot_key("keyer_interval_", i), i);
    keys[at++] =
        make_key<[](auto& a, std::size_t s) { return &a.keyer.keyer_slots[s].data_mode; }, true>(
            slot_key("keyer_datamode_", i), i);
    keys[at++] = make_key<[](auto& a, std::size_t s) { return &a.keyer.keyer_slots[s].mp3_path; },
                          [](const App&, std::size_t) { return std::string(); }>(slot_key("keyer_mp3path_", i), i);
  }
  keys[at++] = make_key<[](auto& a, std::size_t) { return &a.keyer.keyer_chosen_device; },
                        [](const App&, std::size_t) { return std::string("Sélection automatique"); }>(
      KeyText("keyer_chosen_device"));
  keys[at++] = make_key<[](auto& a, std::size_t) { return &a.proxy_port_name; },
                        [](const App&, std::size_t) { return std::string(); }>(KeyText("proxy_port_name"));
  // Reached while the table is built at compile time, so a miscount does not build.
  if (at != keys.size()) throw std::logic_error("settings key count");
  return keys;
}

}  // namespace

constexpr std::array<SettingsKey, settings_key_count> settings_keys = make_settings_keys();

// Linear search with an exact, case-sensitive match; returns null for a key that is not in the
// table.
const SettingsKey* find_settings_key(std::string_view key) {
  for (const auto& entry : settings_keys)
    if (entry.key() == key) return &entry;
  return nullptr;
}

// single_vfo starts from a default VfoState. Every key is read whether or not it is stored, so a
// missing key resets its field to the default. Keys that are stored but not in the table are
// ignored.
void read_settings(App& app, const SettingsMap& stored) {
  SettingsReading reading{app, VfoState{}};
  for (const auto& key : settings_keys) {
    const auto found = stored.find(std::string(key.key()));
    key.read(reading, key.slot, found == stored.end() ? nullptr : &found->second);
  }
}

std::string setting_text(const App& app, const SettingsKey& key) { return key.write(app, key.slot); }

// Gives one pair per key, in table order. The single-VFO keys are written from the active VFO.
SettingsPairs settings_pairs(const App& app) {
  SettingsPairs pairs;
  pairs.reserve(settings_keys.size());
  for (const auto& key : settings_keys) pairs.emplace_back(std::string(key.key()), setting_text(app, key));
  return pairs;
}
