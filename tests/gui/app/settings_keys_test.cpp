/*
 * Checks the settings layer: float_text writes a float as the shortest plain decimal that reads
 * back exactly, parse_float and parse_unsigned accept only whole-string decimal forms, and
 * read_settings turns a SettingsMap of stored text into App fields key by key. A stored value that
 * does not parse or falls outside its key's range gives that key's default instead of an error.
 * The read_back helper runs read_settings on a fresh App and reads one key back through
 * find_settings_key and setting_text, so each table row traces a full store-then-read cycle. The
 * later tests pin the settings_keys table itself: 202 distinct names, their order and kinds, the
 * geometry keys shared with the window registry, and an App whose initial values already equal the
 * key defaults.
 */
#include "gui/app/settings_keys.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "gui/app/window_registry.hpp"

namespace {

// Shared by the tables below for both signs of infinity.
constexpr float inf = std::numeric_limits<float>::infinity();

// --- float text form ------------------------------------------------------------

struct FloatText {
  // value goes into float_text, and text is the exact string it must produce.
  float value;
  const char* text;
};

// The expected forms show the rules: no exponent even at 3.4e38 or denorm_min, whole values
// without a trailing ".0", the sign of negative zero kept, every NaN written "NaN" whatever its
// sign bit, and 1.0f / 3.0f written as 0.33333334, the fewest digits that still name that float.
const FloatText float_texts[] = {
    {460.0f, "460"},
    {12.5f, "12.5"},
    {0.5f, "0.5"},
    {25.0f, "25"},
    {0.0f, "0"},
    {-0.0f, "-0"},
    {1.0f, "1"},
    {-3.25f, "-3.25"},
    {0.1f, "0.1"},
    {1.0f / 3.0f, "0.33333334"},
    {1e-7f, "0.0000001"},
    {3.4e38f, "340000000000000000000000000000000000000"},
    {1e10f, "10000000000"},
    {16777216.0f, "16777216"},
    {123456.7f, "123456.7"},
    {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001"},
    {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    {-std::numeric_limits<float>::quiet_NaN(), "NaN"},
    {inf, "inf"},
    {-inf, "-inf"},
};

TEST(FloatText, ShortestPlainForms) {
  // The expected text is streamed into the failure message, so a failing row names itself.
  for (const auto& [value, text] : float_texts) EXPECT_EQ(float_text(value), text) << "for " << text;
}

// Every float of a wide sweep of bit patterns reads back bit for bit from its
// text, and no text uses an exponent.
TEST(FloatText, RoundTripsWithoutExponent) {
  // The counter is 64-bit so that it can pass 0xFFFFFFFF and end the loop, where a 32-bit counter
  // would wrap and never stop. A step of 40'009 visits about 107,000 of the 2^32 patterns, spread
  // over both signs and every exponent.
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 40'009) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    // NaN is skipped because every NaN is written "NaN", so its payload bits cannot come back.
    if (std::isnan(value)) continue;
    const std::string text = float_text(value);
    // ASSERT stops at the first failing pattern instead of reporting thousands.
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    const auto back = parse_float(text);
    ASSERT_TRUE(back) << text;
    // Bit patterns are compared, not values, so 0 and -0 count as different here, where == would
    // call them equal.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(*back), std::bit_cast<std::uint32_t>(value)) << text;
  }
}

// --- reading of single values ------------------------------------------------------

struct FloatReading {
  const char* text;
  std::optional<float> value;  // nullopt: bad
};

// Accepted forms include an optional sign, exponents in either case, leading zeros, a missing
// integer or fraction part, and infinity names in any case. Magnitudes out of range saturate to
// ±inf or to 0 rather than fail. Rejected are commas, spaces at either end, an incomplete
// exponent, hex, NaN with a payload, truncated names and doubled signs.
const FloatReading float_readings[] = {
    {"150", 150.0f},     {"1.5e2", 150.0f},   {"1.5E+2", 150.0f}, {"15e-1", 1.5f},      {"+.5", 0.5f},
    {"-5.", -5.0f},      {"007.25", 7.25f},   {"INF", inf},       {"-Infinity", -inf},  {"+inf", inf},
    {"1e50", inf},       {"-1e400", -inf},    {"1e-50", 0.0f},    {"0.0000e99999", 0.0f},
    {"12,5", std::nullopt}, {"", std::nullopt},   {".", std::nullopt},      {"-", std::nullopt},
    {" 1", std::nullopt},   {"1 ", std::nullopt}, {"1e", std::nullopt},     {"1e+", std::nullopt},
    {"e5", std::nullopt},   {"0x10", std::nullopt}, {"nan(1)", std::nullopt}, {"infinit", std::nullopt},
    {"+-1", std::nullopt},  {"1.2.3", std::nullopt},
};

TEST(ParseFloat, AcceptsDecimalFormsOnly) {
  for (const auto& [text, value] : float_readings) {
    const auto got = parse_float(text);
    // has_value is compared first, so *got is read only when a value was both expected and
    // returned.
    ASSERT_EQ(got.has_value(), value.has_value()) << "'" << text << "'";
    if (value) {
      EXPECT_EQ(*got, *value) << "'" << text << "'";
    }
  }
  // NaN is checked apart, since NaN never compares equal and the table's EXPECT_EQ could not hold
  // it.
  for (const char* text : {"nan", "NaN", "-NAN"}) {
    const auto got = parse_float(text);
    ASSERT_TRUE(got) << text;
    EXPECT_TRUE(std::isnan(*got)) << text;
  }
  // Underflow keeps the sign: -1e-50 reads as -0, which an EXPECT_EQ against 0.0f could not tell
  // from +0.
  EXPECT_TRUE(std::signbit(*parse_float("-1e-50")));
}

// A leading plus sign and leading zeros are allowed, and the value must fit the target type. For
// example, 255 fits std::uint8_t and 256 does not. The same edge is checked at the 32-bit and
// 64-bit maximums, where max + 1 must fail rather than wrap.
TEST(ParseUnsigned, SignDigitsAndWidth) {
  EXPECT_EQ(parse_unsigned<std::uint8_t>("+60"), 60);
  EXPECT_EQ(parse_unsigned<std::uint8_t>("007"), 7);
  EXPECT_EQ(parse_unsigned<std::uint8_t>("255"), 255);
  EXPECT_EQ(parse_unsigned<std::uint8_t>("256"), std::nullopt);
  EXPECT_EQ(parse_unsigned<std::uint32_t>("4294967295"), 4294967295u);
  EXPECT_EQ(parse_unsigned<std::uint32_t>("4294967296"), std::nullopt);
  EXPECT_EQ(parse_unsigned<std::uint64_t>("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parse_unsigned<std::uint64_t>("18446744073709551616"), std::nullopt);
  // No minus sign, not even for "-0", no spaces inside or around, no decimal point, exponent or
  // hex prefix, and no non-ASCII digit.
  for (const char* bad : {"", "+", "++1", "-5", "-0", " 60", "60 ", "6 0", "1.0", "1e2", "0x10", "٣"})
    EXPECT_EQ(parse_unsigned<std::uint64_t>(bad), std::nullopt) << "'" << bad << "'";
}

// --- reading of keys -------------------------------------------------------------------

// The text a key holds after reading a table with these stored pairs.
std::string read_back(const SettingsMap& stored, std::string_view key) {
  // A fresh App for each call, so nothing from an earlier reading leaks into the result.
  App app;
  read_settings(app, stored);
  const SettingsKey* entry = find_settings_key(key);
  // EXPECT rather than ASSERT, because the helper returns a string. On an unknown key it records
  // the failure and returns "".
  EXPECT_NE(entry, nullptr) << key;
  return entry ? setting_text(app, *entry) : "";
}

// key is the name read back, stored is the text placed under it, and reads_as is what setting_text
// must give afterwards.
struct KeyReading {
  const char* key;
  const char* stored;
  const char* reads_as;
};

// Text that breaks a key's rule yields the default. af_gain gives 60 for "-5", for "256" (above
// 255) and for a trailing space, but 7 for "007". A frequency of 2^64 overflows to 14074000.
// Enumeration names must match exactly, so "lsb" gives USB. Floats take the parse_float forms, so
// "12,5" leaves 280. Texts keep their spaces. Waterfall width must lie in 1..4096, and keyer
// durations and intervals must be finite and not negative, with 1e9 refused.
const KeyReading key_readings[] = {
    // levels and other integers
    {"af_gain", "+60", "60"},
    {"af_gain", "-5", "60"},
    {"af_gain", "60 ", "60"},
    {"af_gain", "", "60"},
    {"af_gain", "256", "60"},
    {"af_gain", "007", "7"},
    {"frequency_a", "7100000", "7100000"},
    {"frequency_a", "18446744073709551616", "14074000"},
    {"active_vfo", "7", "7"},
    {"filter_a", "7", "7"},  // no correction of values the data model can hold
    {"scope_waterfall_palette", "9", "9"},
    {"baud_rate", "4294967296", "115200"},
    {"baud_rate", "9600", "9600"},
    // booleans: only "1" is true
    {"show_vfo_window", "0", "0"},
    {"show_vfo_window", "true", "0"},
    {"show_vfo_window", "", "0"},
    {"show_vfo_window", " 1", "0"},
    {"tuner", "1", "1"},
    {"keyer_datamode_7", "yes", "0"},
    // enumerations by exact name
    {"mode_a", "lsb", "USB"},
    {"mode_a", "LSB", "LSB"},
    {"mode_b", "FM", "FM"},
    {"mode", "RTTY", "USB"},
    {"selected_radio", "IC-705", "IC-705"},
    {"selected_radio", "ic-705", "IC-7300"},
    {"selected_radio", "IC-7610", "IC-7610"},
    {"selected_theme", "Light", "Light"},
    {"selected_theme", "light", "Dark"},
    {"selected_theme", "MediumDark", "MediumDark"},
    // floats
    {"vfo_window_width", "1.5e2", "150"},
    {"vfo_window_width", "12,5", "280"},
    {"csv_window_y", "-40.5", "-40.5"},
    {"scope_waterfall_gain", "inf", "inf"},
    {"scope_waterfall_offset", "nan", "NaN"},
    // texts as stored
    {"port_name", "", ""},
    {"keyer_mp3path_0", " a b.mp3 ", " a b.mp3 "},
    {"keyer_label_19", "📻 Balise", "📻 Balise"},
    {"keyer_chosen_device", "", ""},
    // stored values that would break the waterfall or the call launcher
    {"scope_waterfall_width", "0", "475"},
    {"scope_waterfall_width", "4096", "4096"},
    {"scope_waterfall_width", "4097", "475"},
    {"scope_waterfall_height", "0", "100"},
    {"scope_waterfall_height", "99999999999", "100"},
    {"keyer_duration_3", "-1", "5"},
    {"keyer_duration_3", "inf", "5"},
    {"keyer_duration_3", "0", "0"},
    {"keyer_duration_3", "0.5", "0.5"},
    {"keyer_interval_19", "NaN", "10"},
    {"keyer_interval_19", "1e9", "10"},
    {"keyer_interval_19", "120", "120"},
};

TEST(ReadSettings, RulesByKey) {
  // Each row is read alone, so any default that depends on another key comes from that key's own
  // default.
  for (const auto& [key, stored, reads_as] : key_readings)
    EXPECT_EQ(read_back({{key, stored}}, key), reads_as) << key << " stored as '" << stored << "'";
}

// baud_rate follows selected_radio only when the key is missing altogether. A stored but
// unreadable "abc" gives the fixed 115200, not the 19200 of the model chosen in the first rows.
// The last row uses a model whose own rate is 115200.
TEST(ReadSettings, BaudRateFollowsTheModelOnlyWhenAbsent) {
  EXPECT_EQ(read_back({{"selected_radio", "IC-7100"}}, "baud_rate"), "19200");
  EXPECT_EQ(read_back({{"selected_radio", "IC-7100"}, {"baud_rate", "abc"}}, "baud_rate"), "115200");
  EXPECT_EQ(read_back({{"selected_radio", "IC-7100"}, {"baud_rate", "4800"}}, "baud_rate"), "4800");
  EXPECT_EQ(read_back({{"selected_radio", "IC-9700"}}, "baud_rate"), "115200");
}

// When missing, the _a and _b VFO keys take the values read from frequency, mode, filter and
// is_data_mode, while the stored frequency_b and mode_b win over them.
TEST(ReadSettings, VfoKeysDefaultToTheSingleVfoKeysAsRead) {
  const SettingsMap stored = {{"frequency", "3500000"}, {"mode", "CW"}, {"filter", "3"}, {"is_data_mode", "1"},
                              {"frequency_b", "7100000"}, {"mode_b", "AM"}};
  EXPECT_EQ(read_back(stored, "frequency_a"), "3500000");
  EXPECT_EQ(read_back(stored, "frequency_b"), "7100000");
  EXPECT_EQ(read_back(stored, "mode_a"), "CW");
  EXPECT_EQ(read_back(stored, "mode_b"), "AM");
  EXPECT_EQ(read_back(stored, "filter_b"), "3");
  EXPECT_EQ(read_back(stored, "is_data_mode_b"), "1");
  // A bad single-VFO key gives its own default, which the VFO keys then take.
  EXPECT_EQ(read_back({{"frequency", "-1"}, {"mode", "usb"}}, "frequency_b"), "14074000");
  // "usb" fails the exact-name match, so mode reads as its default USB, which mode_a then takes.
  EXPECT_EQ(read_back({{"frequency", "-1"}, {"mode", "usb"}}, "mode_a"), "USB");
}

// serial_ports must be filled before read_settings, and its first entry is taken as listed, not
// sorted. The second read on the same App must replace the port picked by the first, and with no
// port found the fixed default applies.
TEST(ReadSettings, PortNameDefaultsToTheFirstPortFound) {
  App app;
  app.serial_ports = {"/dev/ttyUSB1", "/dev/ttyUSB0"};
  read_settings(app, {});
  EXPECT_EQ(app.port_name, "/dev/ttyUSB1");
  app.serial_ports.clear();
  read_settings(app, {});
  EXPECT_EQ(app.port_name, "COM3");
}

// Slot 12's keys fill only keyer_slots[12], and "0" turns data mode off against its default of on.
// Every other slot keeps a label numbered from 1 (index i shows i + 1), duration 5, interval 10,
// data mode on and an empty path.
TEST(ReadSettings, KeyerSlotsTakeTheirOwnKeys) {
  App app;
  read_settings(app, {{"keyer_label_12", "Appel"}, {"keyer_duration_12", "7.5"}, {"keyer_interval_12", "30"},
                      {"keyer_datamode_12", "0"}, {"keyer_mp3path_12", "samples/appel.mp3"}});
  const KeyerSlot& slot = app.keyer.keyer_slots[12];
  EXPECT_EQ(slot.label, "Appel");
  EXPECT_EQ(slot.duration, 7.5f);
  EXPECT_EQ(slot.interval, 30.0f);
  EXPECT_FALSE(slot.data_mode);
  EXPECT_EQ(slot.mp3_path, "samples/appel.mp3");
  for (std::size_t i = 0; i < keyer_slot_count; ++i) {
    if (i == 12) continue;
    EXPECT_EQ(app.keyer.keyer_slots[i].label, "Slot Mémoire #" + std::to_string(i + 1));
    EXPECT_EQ(app.keyer.keyer_slots[i].duration, 5.0f);
    EXPECT_EQ(app.keyer.keyer_slots[i].interval, 10.0f);
    EXPECT_TRUE(app.keyer.keyer_slots[i].data_mode);
    EXPECT_EQ(app.keyer.keyer_slots[i].mp3_path, "");
  }
}

// --- the table itself ---------------------------------------------------------------

TEST(SettingsKeys, OrderOfThePersistedKeys) {
  // A duplicated name would collapse in the set and leave fewer than 202.
  std::set<std::string_view> unique;
  for (const auto& key : settings_keys) unique.insert(key.key());
  EXPECT_EQ(unique.size(), 202u);

  // Places are 1-based, hence place - 1 below. Window sizes fill places 44..65, 11 windows times
  // width and height, and positions fill 66..87. From place 101 each keyer slot takes five keys,
  // so slot 19's label sits at 101 + 5·19 = 196 and its mp3 path at 200.
  const std::pair<std::size_t, const char*> places[] = {
      {1, "selected_radio"},    {2, "selected_theme"},        {3, "port_name"},           {4, "baud_rate"},
      {10, "frequency"},        {13, "is_data_mode"},         {33, "scope_waterfall_offset"},
      {37, "scope_waterfall_height"}, {38, "show_vfo_window"}, {43, "show_menu_window"},
      {44, "vfo_window_width"}, {45, "vfo_window_height"},   {58, "mem_window_width"},  {65, "csv_window_height"},
      {66, "vfo_window_x"},     {67, "vfo_window_y"},        {87, "csv_window_y"},      {88, "tx_lock"},
      {91, "active_vfo"},       {93, "frequency_a"},         {100, "is_data_mode_b"},   {101, "keyer_label_0"},
      {102, "keyer_duration_0"}, {103, "keyer_interval_0"},  {104, "keyer_datamode_0"}, {105, "keyer_mp3path_0"},
      {106, "keyer_label_1"},   {196, "keyer_label_19"},     {200, "keyer_mp3path_19"}, {201, "keyer_chosen_device"},
      {202, "proxy_port_name"},
  };
  for (const auto& [place, key] : places) EXPECT_EQ(settings_keys[place - 1].key(), key) << "place " << place;
}

// Each kind fixes the text form of its key. keyer_label_20 is unknown because the slots end at 19.
TEST(SettingsKeys, KindsGiveTheTextForms) {
  EXPECT_EQ(find_settings_key("selected_radio")->kind, SettingKind::Radio);
  EXPECT_EQ(find_settings_key("selected_theme")->kind, SettingKind::Theme);
  EXPECT_EQ(find_settings_key("mode_b")->kind, SettingKind::Mode);
  EXPECT_EQ(find_settings_key("filter_b")->kind, SettingKind::Unsigned);
  EXPECT_EQ(find_settings_key("keyer_interval_4")->kind, SettingKind::Float);
  EXPECT_EQ(find_settings_key("keyer_datamode_4")->kind, SettingKind::Boolean);
  EXPECT_EQ(find_settings_key("proxy_port_name")->kind, SettingKind::Text);
  EXPECT_EQ(find_settings_key("keyer_label_20"), nullptr);
}

// The geometry keys feed the window registry, with the window table's defaults.
TEST(SettingsKeys, GeometryKeysMatchTheWindowTable) {
  // Sizes fill 22 keys from window_size_keys_begin, width then height for each window, and
  // positions follow 22 places later, x then y, in the same geometry_order.
  ASSERT_EQ(geometry_order.size(), 11u);
  SettingsMap stored;
  for (std::size_t w = 0; w < geometry_order.size(); ++w) {
    const std::string prefix(floating_window(geometry_order[w]).geometry_prefix);
    EXPECT_EQ(settings_keys[window_size_keys_begin + 2 * w].key(), prefix + "width");
    EXPECT_EQ(settings_keys[window_size_keys_begin + 2 * w + 1].key(), prefix + "height");
    EXPECT_EQ(settings_keys[window_size_keys_begin + 22 + 2 * w].key(), prefix + "x");
    EXPECT_EQ(settings_keys[window_size_keys_begin + 22 + 2 * w + 1].key(), prefix + "y");
    // A distinct number for each window and field, such as 1000 + w for width, so a key wired to
    // the wrong window or field shows as a mismatch.
    stored[prefix + "width"] = std::to_string(1000 + w);
    stored[prefix + "height"] = std::to_string(2000 + w);
    stored[prefix + "x"] = std::to_string(3000 + w);
    stored[prefix + "y"] = std::to_string(4000 + w);
  }
  // Read from an empty map, each window must have the window table's default_size and
  // default_position. default_position is dereferenced, so every window in geometry_order needs
  // one.
  App defaults;
  read_settings(defaults, {});
  App app;
  read_settings(app, stored);
  for (std::size_t w = 0; w < geometry_order.size(); ++w) {
    const FloatingWindow& row = floating_window(geometry_order[w]);
    const WindowGeometry& g = app.windows[geometry_order[w]].geometry;
    const WindowGeometry& d = defaults.windows[geometry_order[w]].geometry;
    EXPECT_EQ(g.width, 1000.0f + w);
    EXPECT_EQ(g.height, 2000.0f + w);
    EXPECT_EQ(g.x, 3000.0f + w);
    EXPECT_EQ(g.y, 4000.0f + w);
    EXPECT_EQ(d.width, row.default_size.width) << row.geometry_prefix;
    EXPECT_EQ(d.height, row.default_size.height) << row.geometry_prefix;
    EXPECT_EQ(d.x, row.default_position->x) << row.geometry_prefix;
    EXPECT_EQ(d.y, row.default_position->y) << row.geometry_prefix;
  }
}

// A freshly made App already holds the keys' defaults, so code that starts
// from App{} sees the same state as a start from an empty table.
TEST(SettingsKeys, AppStartsAtTheKeyDefaults) {
  App fresh;
  App read;
  read_settings(read, {});
  for (const auto& key : settings_keys) {
    // port_name depends on serial_ports at read time, as PortNameDefaultsToTheFirstPortFound
    // shows.
    if (key.key() == "port_name" || key.key().starts_with("keyer_label_")) continue;
    EXPECT_EQ(setting_text(fresh, key), setting_text(read, key)) << key.key();
  }
}

// An unknown key neither stops the read nor shows up in settings_pairs, which still lists the
// table's 202 keys, and the known key beside it still applies.
TEST(SettingsKeys, UnknownKeysAreIgnored) {
  App app;
  read_settings(app, {{"old_key_from_an_import", "1"}, {"af_gain", "61"}});
  const SettingsPairs pairs = settings_pairs(app);
  ASSERT_EQ(pairs.size(), 202u);
  for (const auto& [key, value] : pairs) EXPECT_NE(key, "old_key_from_an_import");
  EXPECT_EQ(app.af_gain, 61);
}

}  // namespace
