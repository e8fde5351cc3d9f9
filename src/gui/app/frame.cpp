#include "gui/app/frame.hpp"

#include <atomic>
#include <thread>
#include <utility>

#include "gui/app/audio_bridge.hpp"
#include "gui/app/floating_windows.hpp"
#include "gui/app/keyer.hpp"
#include "gui/app/link.hpp"
#include "gui/app/space_bar.hpp"
#include "platform/toolkit/panels.hpp"

namespace {

using namespace std::chrono_literals;

constexpr ClockDuration frame_period = 16ms;
constexpr ClockDuration pacing_grace = 1ms;

// Read and cleared by the first frame's keyer show-flag mirroring.
std::atomic<bool> first_frame{true};

constexpr PanelFrame top_bar_frame{IM_COL32(20, 20, 25, 255), 8, 0, 0, IM_COL32(0, 0, 0, 0)};
constexpr float top_bar_min_height = 20;
constexpr PanelFrame desktop_frame{IM_COL32(15, 15, 20, 255), 0, 0, 0, IM_COL32(0, 0, 0, 0)};

// The call launcher's step: keyer_tick while keyer_running.
void call_launcher_step(App& app, UiContext& ui) {
  if (app.keyer.keyer_running) keyer_tick(app, ui, system_keyer_sound(), app.clock->now());
}

// Starts or stops the receive monitor and transmit injection bridges.
void audio_bridges_step(App& app) { update_audio_bridges(app); }

// Whether a window is raised with the others: the call launcher by its
// stored flag, which the frame has mirrored from the live one.
bool raised(const App& app, WindowRow row) {
  return row == WindowRow::Keyer ? app.show_keyer_window : app.windows[row].show;
}

}  // namespace

void FramePacer::start_frame() {
  std::lock_guard lock(mutex_);
  paced_ = false;
}

void FramePacer::pace() {
  std::lock_guard lock(mutex_);
  if (paced_) return;
  paced_ = true;
  const Instant now = clock_->now();
  if (!stamp_) {
    stamp_ = now;
    return;
  }
  const ClockDuration elapsed = now - *stamp_;
  if (elapsed <= pacing_grace) return;
  if (elapsed < frame_period) {
    clock_->sleep_for(frame_period - elapsed);  // the lock stays held: one sleeper at a time
    stamp_ = clock_->now();
    return;
  }
  stamp_ = now;
}

void FramePacer::use_clock(Clock& clock) {
  std::lock_guard lock(mutex_);
  clock_ = &clock;
  stamp_.reset();
  paced_ = false;
}

FramePacer& frame_pacer() {
  static FramePacer pacer(system_clock());
  return pacer;
}

void note_strip_focus(App& app, const ViewportInfo& strip) {
  app.focused_window.reset();
  if (strip.focused.value_or(false)) app.focused_window = "root";
}

void space_bar_transmit(App& app, UiContext& ui) {
  end_push_to_talk_on_focus_loss(app, ui);
  space_bar_in_viewport(app, ui, "root");
}

void raise_floating_windows(App& app, UiContext& ui) {
  if (!app.focused_window) {
    app.last_focused_window.reset();
    return;
  }
  if (app.last_focused_window == app.focused_window) return;
  if (*app.focused_window == "root") {
    for (WindowRow row : raise_order)
      if (raised(app, row)) ui.focus_viewport(floating_window(row).id_text);
    ui.focus_viewport(main_strip_id);
  }
  app.last_focused_window = app.focused_window;
}

void update_frame(App& app, UiContext& ui, const WindowContents& contents) {
  frame_pacer().start_frame();
  pace_frame();
  const bool strip_closing = ui.info().close_requested;  // the wrappers keep their geometry; the toolkit ends the run
  note_strip_focus(app, ui.info());

  const LinkContext link{ui.repaint_handle()};
  const Instant now = app.clock->now();
  throttle_frequency(app, ui, now);
  run_pending_reconnect(app, link, now);
  const DrainResult drain = drain_radio_events(app, now);
  handle_link_error(app, drain, now);
  refresh_eibi_after_drain(app, drain);
  repaint_after_drain(ui, drain);

  call_launcher_step(app, ui);
  audio_bridges_step(app);

  if (contents.theme) contents.theme(app);
  top_panel("##top_bar", top_bar_frame, top_bar_min_height, [&] {
    if (contents.top_bar) contents.top_bar(app, ui);
  });
  show_floating_windows(app, ui, contents, strip_closing, first_frame.exchange(false));
  central_panel(desktop_frame, [&] {
    if (contents.desktop) contents.desktop();
  });

  space_bar_transmit(app, ui);
  raise_floating_windows(app, ui);
}
