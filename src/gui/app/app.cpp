#include "gui/app/app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/app/keyer.hpp"
#include "gui/app/link.hpp"
#include "gui/app/settings_keys.hpp"
#include "gui/app/tuning.hpp"
#include "gui/app/wiki_text.hpp"
#include "gui/app/window_table.hpp"
#include "platform/serial_port.hpp"
#include "platform/toolkit/viewport.hpp"

namespace {

// Stored phases outside the editor's ranges come into them here, so that no
// phase is ever negative or not a number; then the routing status.
void resolve_keyer_output_device(App& app) {
  for (KeyerSlot& slot : app.keyer_slots) clamp_keyer_slot(slot);
  refresh_routing_status(app, system_keyer_sound());
}

}  // namespace

App build_app() {
  App app;
  app.serial_ports = list_serial_ports();  // port_name defaults to the first one
  app.memory_list = init_db();
  auto stored = load_settings_or_error();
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

  load_active_vfo(app);
  app.last_sent_frequency = app.frequency;
  const Instant now = system_clock().now();
  app.last_frequency_send = now;
  app.last_local_change = now;

  app.eibi_search_text.clear();
  app.eibi_search_results = search_eibi(app.eibi_search_text, app.frequency);
  app.eibi_near_stations = eibi_near(app.frequency);

  app.waterfall.waterfall_history.clear();
  reset_waterfall_picture(app.waterfall);
  app.waterfall_texture.reset();
  app.scope_hovered = false;

  app.keyer_window_visible = app.show_keyer_window;
  resolve_keyer_output_device(app);

  app.waterfall.waterfall_history = load_waterfall_history(
      waterfall_history_file, app.waterfall.scope_waterfall_width, app.waterfall.scope_waterfall_height);
  rebuild_waterfall(app.waterfall);
  app.waterfall.waterfall_dirty = true;

  app.wiki_text = load_wiki_text_at_start();
  clamp_window_geometry(app);
  correct_window_sizes(app);
  return app;
}

bool clamp_window_geometry(App& app) {
  bool changed = false;
  auto clamp = [&changed](float& value, float low, float high, float fallback) {
    float kept = std::isnan(value) ? fallback : std::clamp(value, low, high);
    if (!(kept == value)) changed = true;
    value = kept;
  };
  for (const auto& fields : window_geometry_fields) {
    const FloatingWindow& window = *window_by_geometry_prefix(fields.geometry_prefix);
    const WindowPosition position = window.default_position.value_or(WindowPosition{});
    clamp(app.*fields.width, 0, max_viewport_side, window.default_size.width);
    clamp(app.*fields.height, 0, max_viewport_side, window.default_size.height);
    clamp(app.*fields.x, -max_viewport_side, max_viewport_side, position.x);
    clamp(app.*fields.y, -max_viewport_side, max_viewport_side, position.y);
  }
  return changed;
}

bool correct_window_sizes(App& app) {
  bool changed = false;
  for (const auto& fields : window_geometry_fields) {
    const auto& minimum = *window_by_geometry_prefix(fields.geometry_prefix)->startup_minimum;
    float& width = app.*fields.width;
    float& height = app.*fields.height;
    // A plain less-than: a size that is not a number is left alone.
    if (width < minimum.width || height < minimum.height) {
      width = minimum.width;
      height = minimum.height;
      changed = true;
    }
  }
  if (!changed) return false;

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
  // receive, before anything is written.
  disconnect_radio(app);
  save_settings(app);
}
