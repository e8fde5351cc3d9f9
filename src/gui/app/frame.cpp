#include "gui/app/frame.hpp"

#include <array>
#include <atomic>
#include <thread>
#include <utility>

#include "gui/app/audio_bridge.hpp"
#include "gui/app/floating_windows.hpp"
#include "gui/app/keyer.hpp"
#include "gui/app/link.hpp"
#include "gui/app/space_bar.hpp"
#include "gui/app/strip_contents.hpp"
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
  if (app.keyer_running) keyer_tick(app, ui, system_keyer_sound(), system_clock().now());
}

// Starts or stops the receive monitor and transmit injection bridges.
void audio_bridges_step(App& app) { update_audio_bridges(app); }

// Raised, in this order, when the focus comes to the strip; then the strip.
struct RaisedWindow {
  std::string_view id;
  bool App::*show;
};
constexpr std::array<RaisedWindow, 11> raised_windows = {{
    {"vfo_window", &App::show_vfo_window},
    {"mid_window", &App::show_mid_window},
    {"right_window", &App::show_right_window},
    {"scope_window", &App::scope_show_window},
    {"clock_window", &App::show_clock_window},
    {"menu_window", &App::show_menu_window},
    {"keyer_window", &App::show_keyer_window},
    {"mem_manager_window", &App::show_mem_manager_window},
    {"config_window", &App::show_config_window},
    {"wiki_window", &App::show_wiki_window},
    {"csv_window", &App::show_csv_window},
}};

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
    for (const RaisedWindow& w : raised_windows)
      if (app.*w.show) ui.focus_viewport(w.id);
    ui.focus_viewport(main_strip_id);
  }
  app.last_focused_window = app.focused_window;
}

void update_frame(App& app, UiContext& ui) {
  frame_pacer().start_frame();
  pace_frame();
  const bool strip_closing = ui.info().close_requested;  // the wrappers keep their geometry; the toolkit ends the run
  note_strip_focus(app, ui.info());

  const LinkContext link{ui.repaint_handle(), nullptr};
  const Instant now = system_clock().now();
  throttle_frequency(app, ui, now);
  run_pending_reconnect(app, link, now);
  const DrainResult drain = drain_radio_events(app, now);
  handle_link_error(app, drain, now);
  refresh_eibi_after_drain(app, drain);
  repaint_after_drain(ui, drain);

  call_launcher_step(app, ui);
  audio_bridges_step(app);

  apply_theme(app);
  top_panel("##top_bar", top_bar_frame, top_bar_min_height, [&] { draw_top_bar(app, ui); });
  show_floating_windows(app, ui, strip_closing, first_frame.exchange(false));
  central_panel(desktop_frame, [] { draw_desktop(); });

  space_bar_transmit(app, ui);
  raise_floating_windows(app, ui);
}
