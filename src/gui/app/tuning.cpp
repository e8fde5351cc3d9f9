/*
 * Edits the App's tuning state: the active VFO's frequency, mode, filter and DATA flag, the VFO
 * selection, split and the step size. Frequency requests are clamped to the model's range, except
 * recalled memories, and a real frequency change refreshes both EiBi lists. set_frequency and the
 * stepping helpers leave sending to the frame's throttle. tune_to and recall_memory send at once
 * and record the frequency in last_sent_frequency so the throttle does not send it again.
 */
#include "gui/app/tuning.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "gui/app/radio_commands.hpp"

namespace {

// The unsigned half of clamp_frequency, used directly where the value cannot be negative, as in
// tune_to.
std::uint64_t clamp_unsigned(RadioModel model, std::uint64_t hz) {
  return std::clamp(hz, min_frequency_hz, max_frequency(model));
}

// The new frequency into the active VFO; false when it was already there.
bool change_frequency(App& app, std::uint64_t hz) {
  // Returning false spares set_frequency the EiBi refresh and skips the stamp, so an unchanged
  // value never holds off the radio's echoes.
  if (hz == app.vfo().frequency) return false;
  app.vfo().frequency = hz;
  stamp_local_change(app);
  return true;
}

// Position of the step in tuning_steps, e.g. 1000 gives 3; nullopt for a step outside the table,
// such as 500.
std::optional<std::size_t> step_index(std::uint64_t step) {
  const auto* it = std::find(tuning_steps.begin(), tuning_steps.end(), step);
  if (it == tuning_steps.end()) return std::nullopt;
  return static_cast<std::size_t>(it - tuning_steps.begin());
}

}  // namespace

// Subtracting the smaller from the larger keeps the unsigned result from wrapping: 7'000'000 and
// 7'010'000 give 10'000 in either order.
std::uint64_t frequency_distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

std::vector<std::string> memory_categories(const std::vector<Memory>& memories) {
  std::vector<std::string> out;
  for (const Memory& m : memories) out.push_back(m.category);
  std::sort(out.begin(), out.end());  // byte order: char_traits<char> compares as unsigned
  // unique removes only adjacent repeats, so it depends on the sort above; an empty category is
  // kept as one entry like any other.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string frequency_mhz_text(std::uint64_t hz) {
  return fmt::format("{:.6f}", static_cast<double>(hz) / 1'000'000.0);
}

std::string frequency_text(const App& app) { return frequency_mhz_text(app.vfo().frequency); }

std::uint64_t clamp_frequency(RadioModel model, std::int64_t hz) {
  // Checked before the cast, since casting -500 to an unsigned type would wrap to a huge value
  // that then clamps to the top instead of the bottom.
  if (hz < static_cast<std::int64_t>(min_frequency_hz)) return min_frequency_hz;
  return clamp_unsigned(model, static_cast<std::uint64_t>(hz));
}

void refresh_eibi(App& app, std::uint64_t hz) {
  // Both lists are rebuilt from scratch; the search pairs the stored search text with the new
  // frequency.
  app.eibi_search_results = search_eibi(app.eibi_search_text, hz);
  app.eibi_near_stations = eibi_near(hz);
}

void set_frequency(App& app, std::int64_t hz) {
  const std::uint64_t clamped = clamp_frequency(app.selected_radio, hz);
  // The comparison is on the clamped value, so a request above the top while already at the top
  // does nothing: no stamp and no refresh.
  if (change_frequency(app, clamped)) refresh_eibi(app, clamped);
}

void tune_to(App& app, std::uint64_t hz, std::uint8_t mode) {
  // Result ignored: unlike set_frequency, tune_to goes on to stamp, send and refresh even when the
  // frequency stayed.
  change_frequency(app, clamp_unsigned(app.selected_radio, hz));
  VfoState& vfo = app.vfo();
  // Sent below, so the throttle has nothing left to send.
  app.link.last_sent_frequency = vfo.frequency;
  vfo.mode = mode;
  // Stamped here because change_frequency stamps only on a real change, while the mode is always
  // written.
  stamp_local_change(app);
  // The mode command carries the VFO's current filter, and DATA is resent as it stands.
  if (link_up(app)) {
    send_command(app, RadioCommand::SetFrequency{vfo.frequency});
    send_command(app, RadioCommand::SetMode{mode, vfo.filter});
    send_command(app, RadioCommand::SetDataMode{vfo.is_data_mode});
  }
  // Also when the frequency stayed: pressing the same band again reloads the lists.
  refresh_eibi(app, vfo.frequency);
}

void recall_memory(App& app, std::uint64_t hz, std::uint8_t mode, bool is_data, std::uint8_t filter,
                   std::uint8_t preamp) {
  // A stored memory is taken as it stands: no range clamp.
  app.vfo() = VfoState{hz, mode, filter, is_data};
  // Recorded as sent, so the throttle does not repeat the SetFrequency sent below.
  app.link.last_sent_frequency = hz;
  app.preamp = preamp;  // not kept per VFO
  stamp_local_change(app);
  // Unlike tune_to, the preamp is sent as well, since the memory carries it.
  if (link_up(app)) {
    send_command(app, RadioCommand::SetFrequency{hz});
    send_command(app, RadioCommand::SetMode{mode, filter});
    send_command(app, RadioCommand::SetDataMode{is_data});
    send_command(app, RadioCommand::SetPreamp{preamp});
  }
  refresh_eibi(app, hz);
}

// --- The two VFOs ----------------------------------------------------------------

void select_vfo(App& app, std::uint8_t vfo) {
  stamp_local_change(app);
  app.active_vfo = vfo;
  send_when_up(app, RadioCommand::SelectVfo{vfo});
}

void swap_vfo(App& app) {
  stamp_local_change(app);
  // Any value other than 0 becomes 0, so after a swap active_vfo is always 0 or 1.
  app.active_vfo = app.active_vfo == 0 ? 1 : 0;
  send_when_up(app, RadioCommand::SwapVfo{});
}

void copy_vfo(App& app) {
  stamp_local_change(app);
  const bool a_active = app.active_vfo == 0;
  // The whole VfoState is copied: with A active, vfos[1] = vfos[0].
  app.vfos[a_active ? 1 : 0] = app.vfos[a_active ? 0 : 1];
  send_when_up(app, RadioCommand::CopyVfo{});
}

void toggle_split(App& app) {
  stamp_local_change(app);
  // Flipped before sending, so the command carries the new state.
  app.split_active = !app.split_active;
  send_when_up(app, RadioCommand::SetSplit{app.split_active});
}

namespace {

// The radio takes mode and filter in one command; DATA follows it.
void send_mode_and_data(App& app) {
  // While the link is down nothing is queued; the local mode and filter still change.
  if (!link_up(app)) return;
  const VfoState& vfo = app.vfo();
  send_command(app, RadioCommand::SetMode{vfo.mode, vfo.filter});
  send_command(app, RadioCommand::SetDataMode{vfo.is_data_mode});
}

}  // namespace

void choose_mode(App& app, std::uint8_t mode) {
  stamp_local_change(app);
  app.vfo().mode = mode;
  send_mode_and_data(app);
}

void choose_filter(App& app, std::uint8_t filter) {
  stamp_local_change(app);
  app.vfo().filter = filter;
  send_mode_and_data(app);
}

void toggle_data_mode(App& app) {
  stamp_local_change(app);
  VfoState& vfo = app.vfo();
  vfo.is_data_mode = !vfo.is_data_mode;
  // Only DATA is sent here, since the mode and filter stay as they are.
  send_when_up(app, RadioCommand::SetDataMode{vfo.is_data_mode});
}

// --- Stepping ---------------------------------------------------------------------

void step_frequency(App& app, bool up, std::uint64_t step) {
  // Signed arithmetic: stepping down from 500 Hz by 1000 gives -500, which clamp_frequency turns
  // into the minimum rather than a wrapped huge value.
  const auto f = static_cast<std::int64_t>(app.vfo().frequency);
  const auto s = static_cast<std::int64_t>(step);
  set_frequency(app, up ? f + s : f - s);
}

void step_with_wheel(App& app, float wheel_delta, std::uint64_t step) {
  // Only the sign counts: a delta of 0.1 and one of 5.0 both step once.
  if (wheel_delta != 0) step_frequency(app, wheel_delta > 0, step);
}

void step_with_arrow_keys(App& app, const ViewportInput& input) {
  // Left and Right both index from the step the frame started with, so pressing both in one frame
  // ends on Right's choice: from 100, Left sets 1000, then Right sets 10.
  if (const auto start = step_index(app.vfo_step)) {
    if (input.key_pressed(Key::ArrowLeft) && *start + 1 < tuning_steps.size()) app.vfo_step = tuning_steps[*start + 1];
    if (input.key_pressed(Key::ArrowRight) && *start > 0) app.vfo_step = tuning_steps[*start - 1];
  }
  // Uses vfo_step after any Left or Right change; Up and Down pressed together step up and then
  // back down.
  if (input.key_pressed(Key::ArrowUp)) step_frequency(app, true, app.vfo_step);
  if (input.key_pressed(Key::ArrowDown)) step_frequency(app, false, app.vfo_step);
}
