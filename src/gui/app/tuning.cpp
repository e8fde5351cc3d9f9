#include "gui/app/tuning.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "gui/app/link.hpp"

namespace {

std::uint64_t clamp_unsigned(RadioModel model, std::uint64_t hz) {
  return std::clamp(hz, min_frequency_hz, max_frequency(model));
}

std::uint64_t& active_frequency(App& app) { return app.active_vfo != 0 ? app.frequency_b : app.frequency_a; }
std::uint8_t& active_mode(App& app) { return app.active_vfo != 0 ? app.mode_b : app.mode_a; }

// The new frequency into the current state and the active VFO; false when it
// was already there.
bool change_frequency(App& app, std::uint64_t hz) {
  if (hz == app.frequency) return false;
  app.frequency = hz;
  active_frequency(app) = hz;
  app.frequency_text = frequency_mhz_text(hz);
  app.last_local_change = system_clock().now();
  return true;
}

}  // namespace

std::uint64_t frequency_distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

std::vector<std::string> memory_categories(const std::vector<Memory>& memories) {
  std::vector<std::string> out;
  for (const Memory& m : memories) out.push_back(m.category);
  std::sort(out.begin(), out.end());  // byte order: char_traits<char> compares as unsigned
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string frequency_mhz_text(std::uint64_t hz) {
  return fmt::format("{:.6f}", static_cast<double>(hz) / 1'000'000.0);
}

std::uint64_t clamp_frequency(RadioModel model, std::int64_t hz) {
  if (hz < static_cast<std::int64_t>(min_frequency_hz)) return min_frequency_hz;
  return clamp_unsigned(model, static_cast<std::uint64_t>(hz));
}

bool link_up(const App& app) { return app.connected && app.synced && app.command_sender.has_value(); }

void refresh_eibi(App& app, std::uint64_t hz) {
  app.eibi_search_results = search_eibi(app.eibi_search_text, hz);
  app.eibi_near_stations = eibi_near(hz);
}

void set_frequency(App& app, std::int64_t hz) {
  const std::uint64_t clamped = clamp_frequency(app.selected_radio, hz);
  if (change_frequency(app, clamped)) refresh_eibi(app, clamped);
}

void tune_to(App& app, std::uint64_t hz, std::uint8_t mode) {
  change_frequency(app, clamp_unsigned(app.selected_radio, hz));
  // Sent below, so the throttle has nothing left to send.
  app.last_sent_frequency = app.frequency;
  app.mode = mode;
  active_mode(app) = mode;
  app.last_local_change = system_clock().now();
  if (link_up(app)) {
    send_command(app, RadioCommand::SetFrequency{app.frequency});
    send_command(app, RadioCommand::SetMode{mode, app.filter});
    send_command(app, RadioCommand::SetDataMode{app.is_data_mode});
  }
  // Also when the frequency stayed: pressing the same band again reloads the lists.
  refresh_eibi(app, app.frequency);
}

void recall_memory(App& app, std::uint64_t hz, std::uint8_t mode, bool is_data, std::uint8_t filter,
                   std::uint8_t preamp) {
  // A stored memory is taken as it stands: no range clamp.
  app.frequency = hz;
  app.last_sent_frequency = hz;
  if (app.active_vfo != 0) {
    app.frequency_b = hz;
    app.mode_b = mode;
    app.filter_b = filter;
    app.is_data_mode_b = is_data;
  } else {
    app.frequency_a = hz;
    app.mode_a = mode;
    app.filter_a = filter;
    app.is_data_mode_a = is_data;
  }
  app.frequency_text = frequency_mhz_text(hz);
  app.mode = mode;
  app.is_data_mode = is_data;
  app.filter = filter;
  app.preamp = preamp;  // not kept per VFO
  app.last_local_change = system_clock().now();
  if (link_up(app)) {
    send_command(app, RadioCommand::SetFrequency{hz});
    send_command(app, RadioCommand::SetMode{mode, filter});
    send_command(app, RadioCommand::SetDataMode{is_data});
    send_command(app, RadioCommand::SetPreamp{preamp});
  }
  refresh_eibi(app, hz);
}

void load_active_vfo(App& app) {
  const bool vfo_b = app.active_vfo != 0;
  app.frequency = vfo_b ? app.frequency_b : app.frequency_a;
  app.mode = vfo_b ? app.mode_b : app.mode_a;
  app.filter = vfo_b ? app.filter_b : app.filter_a;
  app.is_data_mode = vfo_b ? app.is_data_mode_b : app.is_data_mode_a;
  app.frequency_text = frequency_mhz_text(app.frequency);
}
