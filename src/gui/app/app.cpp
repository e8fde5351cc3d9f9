#include "gui/app/app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/app/audio_bridge.hpp"
#include "gui/app/keyer.hpp"
#include "gui/app/link.hpp"
#include "gui/app/radio_commands.hpp"
#include "gui/app/settings_keys.hpp"
#include "gui/app/tuning.hpp"
#include "gui/app/wiki_text.hpp"
#include "platform/audio_devices.hpp"
#include "platform/serial_port.hpp"
#include "platform/toolkit/viewport.hpp"

namespace {

// Stored phases outside the editor's ranges come into them here, so that no
// phase is ever negative or not a number; then the routing status.
void resolve_keyer_output_device(App& app) {
  for (KeyerSlot& slot : app.keyer.keyer_slots) clamp_keyer_slot(slot);
  refresh_routing_status(app, system_keyer_sound());
}

// The windows whose place is not stored: neither their x nor their y key.
WindowRowFlags windows_without_place(const SettingsMap& stored) {
  WindowRowFlags rows{};
  for (std::size_t row = 0; row < floating_window_count; ++row) {
    const std::string_view prefix = floating_window_table[row].geometry_prefix;
    if (prefix.empty()) continue;
    const std::string x = std::string(prefix) + "x";
    const std::string y = std::string(prefix) + "y";
    rows[row] = !stored.contains(x) && !stored.contains(y);
  }
  return rows;
}

}  // namespace

App build_app(Clock& clock) {
  App app;
  app.clock = &clock;
  app.serial_ports = list_serial_ports();  // port_name defaults to the first one
  // Every database step of the start shares one busy time-out: under a lock
  // held for long the windows open after it, with what could be read.
  SharedLockWait lock_wait(clock);
  app.memory_list = init_db();
  auto stored = load_settings_or_error();
  app.windows_to_lay_out = windows_without_place(stored ? *stored : SettingsMap{});
  if (stored) {
    read_settings(app, *stored);
  } else {
    read_settings(app, SettingsMap{});
    app.settings_unreadable = true;
    fmt::print(stderr,
               "⚠️ Réglages illisibles dans memories.db ({}) : valeurs par défaut pour cette session, les réglages "
               "enregistrés ne seront pas remplacés.\n",
               stored.error());
  }

  app.link.last_sent_frequency = app.vfo().frequency;
  const Instant now = app.clock->now();
  app.link.last_frequency_send = now;
  stamp_local_change(app, now);

  app.eibi_search_text.clear();
  app.eibi_search_results = search_eibi(app.eibi_search_text, app.vfo().frequency);
  app.eibi_near_stations = eibi_near(app.vfo().frequency);

  app.waterfall.waterfall_history.clear();
  reset_waterfall_picture(app.waterfall);
  app.waterfall_texture.reset();
  app.scope_hovered = false;

  app.windows[WindowRow::Keyer].show = app.show_keyer_window;
  resolve_keyer_output_device(app);

  app.waterfall.waterfall_history = load_waterfall_history(
      waterfall_history_file, app.waterfall.scope_waterfall_width, app.waterfall.scope_waterfall_height);
  rebuild_waterfall(app.waterfall);
  app.waterfall.waterfall_dirty = true;

  app.wiki_text = load_wiki_text_at_start();
  clamp_window_geometry(app);
  correct_window_sizes(app);

  if (lock_wait.ran_out()) {
    app.link.status_text = locked_database_text;
    // Unreadable settings have said so already, with the database's error.
    if (!app.settings_unreadable) fmt::print(stderr, "⚠️ {}\n", locked_database_text);
  }
  return app;
}

bool clamp_window_geometry(App& app) {
  bool changed = false;
  auto clamp = [&changed](float& value, float low, float high, float fallback) {
    float kept = std::isnan(value) ? fallback : std::clamp(value, low, high);
    if (!(kept == value)) changed = true;
    value = kept;
  };
  for (WindowRow row : geometry_order) {
    const WindowGeometry defaults = default_geometry(floating_window(row));
    WindowGeometry& g = app.windows[row].geometry;
    clamp(g.width, 0, max_viewport_side, defaults.width);
    clamp(g.height, 0, max_viewport_side, defaults.height);
    clamp(g.x, -max_viewport_side, max_viewport_side, defaults.x);
    clamp(g.y, -max_viewport_side, max_viewport_side, defaults.y);
  }
  return changed;
}

bool raise_to_startup_minimum(App& app, WindowRow row) {
  const WindowSize& minimum = *floating_window(row).startup_minimum;
  WindowGeometry& g = app.windows[row].geometry;
  // A plain less-than: a size that is not a number is left alone.
  if (!(g.width < minimum.width || g.height < minimum.height)) return false;
  g.width = minimum.width;
  g.height = minimum.height;
  return true;
}

bool raise_window_sizes(App& app) {
  bool changed = false;
  for (WindowRow row : geometry_order) changed |= raise_to_startup_minimum(app, row);
  return changed;
}

bool correct_window_sizes(App& app) {
  if (!raise_window_sizes(app)) return false;

  SettingsPairs sizes;
  for (std::size_t i = 0; i < window_size_key_count; ++i) {
    const auto& key = settings_keys[window_size_keys_begin + i];
    sizes.emplace_back(std::string(key.key()), setting_text(app, key));
  }
  // The corrected sizes stay in memory either way; over settings that could not
  // be read they are not written.
  if (!app.settings_unreadable) (void)upsert_settings(sizes);
  fmt::print(
      "⚠️ Dimensions des viewports inférieures aux formats minima détectées au lancement : Correction automatique et "
      "persistance SQLite WAL effectuées.\n");
  std::fflush(stdout);
  return true;
}

void save_settings(const App& app) {
  // Failures are dropped; the history file is written whatever the database did.
  // Settings that could not be read at start hold defaults: written, they would
  // replace the operator's stored ones.
  if (!app.settings_unreadable) (void)upsert_settings(settings_pairs(app));
  (void)save_waterfall_history(waterfall_history_file, app.waterfall.waterfall_history);
}

void on_exit(App& app) {
  // The worker has stopped, after switching a transmitting radio back to
  // receive, before anything is written; the settings are written before
  // anything of the sound closes, so that nothing the sound libraries do
  // there can cost the session.
  end_radio_link(app);
  save_settings(app);
  stop_rx_monitor_bridge(app);
  stop_tx_injection_bridge(app);
  app.keyer.keyer_player.reset();
  close_audio_library();
}
