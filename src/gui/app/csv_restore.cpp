#include "gui/app/csv_restore.hpp"

#include <array>
#include <limits>

#include "database/csv_backup.hpp"
#include "database/csv_format.hpp"
#include "gui/app/floating_windows.hpp"
#include "gui/app/link.hpp"
#include "gui/app/radio_commands.hpp"
#include "gui/app/settings_keys.hpp"
#include "gui/app/tuning.hpp"
#include "platform/clock.hpp"

namespace {

template <class T>
std::string status_of(const Result<T>& result, std::string_view success) {
  return result ? std::string(success) : csv_error_text(result.error());
}

// Keys whose reading after an import differs from the start-up reading.
constexpr std::array<std::string_view, 4> live_keys = {"port_name", "baud_rate", "frequency", "tx_lock"};

bool is_live_key(std::string_view key) {
  for (auto k : live_keys)
    if (k == key) return true;
  return false;
}

// One of the keys the running state reads.
bool is_known_key(std::string_view key) {
  static const std::unordered_set<std::string_view> known = [] {
    std::unordered_set<std::string_view> keys;
    for (const SettingsKey& entry : settings_keys) keys.insert(entry.key());
    return keys;
  }();
  return known.contains(key);
}

// Any of the window's four geometry keys.
bool geometry_imported(const FloatingWindow& window, const std::unordered_set<std::string>& keys) {
  if (window.geometry_prefix.empty()) return false;
  for (std::string_view suffix : {"width", "height", "x", "y"}) {
    std::string key(window.geometry_prefix);
    key += suffix;
    if (keys.contains(key)) return true;
  }
  return false;
}

const std::string* stored_value(const SettingsMap& stored, std::string_view key) {
  const auto found = stored.find(std::string(key));
  return found == stored.end() ? nullptr : &found->second;
}

}  // namespace

void apply_imported_settings(App& app, const std::unordered_set<std::string>& keys, const SettingsMap& stored) {
  std::array<bool, settings_key_count> imported{};
  for (const auto& key : keys)
    if (const SettingsKey* entry = find_settings_key(key)) imported[static_cast<std::size_t>(entry - settings_keys.data())] = true;

  const std::uint64_t frequency_before = app.vfo().frequency;
  // In table order, as at start: a default may depend on a key read before it.
  // The single-VFO keys start from the current state.
  SettingsReading reading{app, app.vfo()};
  for (std::size_t i = 0; i < settings_key_count; ++i) {
    const SettingsKey& entry = settings_keys[i];
    if (!imported[i] || is_live_key(entry.key())) continue;
    if (const std::string* value = stored_value(stored, entry.key())) entry.read(reading, entry.slot, value);
  }
  // Geometry no window could take is brought back into range and sizes are
  // raised to their minimums, as construction leaves them. The windows whose geometry the file held take
  // it at the next frame, so that the exit does not store over it where they
  // were moved meanwhile.
  clamp_window_geometry(app);
  raise_window_sizes(app);
  for (WindowRow row : geometry_order)
    if (geometry_imported(floating_window(row), keys)) place_window_again(app, row);
  app.windows[WindowRow::Keyer].show = app.show_keyer_window;
  // The picture follows new dimensions and colours; rows of another width stay black.
  rebuild_waterfall(app.waterfall);

  auto live = [&](std::string_view key) -> const std::string* {
    const SettingsKey* entry = find_settings_key(key);
    return imported[static_cast<std::size_t>(entry - settings_keys.data())] ? stored_value(stored, key) : nullptr;
  };
  if (const std::string* v = live("port_name")) app.port_name = *v;
  if (const std::string* v = live("baud_rate"))
    if (auto baud = csv_unsigned(*v, std::numeric_limits<std::uint32_t>::max()))
      app.baud_rate = static_cast<std::uint32_t>(*baud);
  if (app.vfo().frequency != frequency_before) refresh_eibi(app, app.vfo().frequency);
  if (const std::string* v = live("frequency"))
    if (auto hz = csv_signed(*v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()))
      set_frequency(app, *hz);
  if (const std::string* v = live("tx_lock")) app.tx_lock = *v == "1";

  // The radio takes the restored state now, and its echoes of the old one are held off.
  stamp_local_change(app);
  if (link_up(app)) push_radio_state(app);
}

void export_settings(App& app) { app.csv_status = status_of(export_settings_csv(app.settings_csv_path), settings_exported_text); }

void import_settings(App& app) {
  auto outcome = import_settings_csv(app.settings_csv_path, is_known_key);
  if (!outcome) {
    app.csv_status = csv_error_text(outcome.error());
    return;
  }
  // A line whose write failed is reported; the lines written are in force.
  app.csv_status = outcome->first_failure ? csv_error_text(*outcome->first_failure) : std::string(settings_imported_text);
  auto stored = load_settings_or_error();
  if (!stored) {
    app.csv_status = csv_error_text(stored.error());
    return;
  }
  apply_imported_settings(app, outcome->written_keys, *stored);
}

void export_memories(App& app) { app.csv_status = status_of(export_memories_csv(app.memories_csv_path), memories_exported_text); }

void import_memories(App& app) {
  auto outcome = import_memories_csv(app.memories_csv_path);
  app.csv_status = status_of(outcome, memories_imported_text);
  if (outcome) app.memory_list = init_db();
}

void export_eibi(App& app) { app.csv_status = status_of(export_eibi_csv(app.eibi_csv_path), eibi_exported_text); }

void import_eibi(App& app) {
  auto outcome = import_eibi_csv(app.eibi_csv_path);
  app.csv_status = status_of(outcome, eibi_imported_text);
  if (outcome) refresh_eibi(app, app.vfo().frequency);
}
