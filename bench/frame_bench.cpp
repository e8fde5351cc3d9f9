// The cost of one whole frame of the main strip with every floating window
// shown, each in a headless ImGui context of its own, and of each window's
// wrapper alone; the frame pacer runs on a clock that does not sleep, so only
// the drawing is measured.
#include <benchmark/benchmark.h>

#include "../tests/support/fake_ui.hpp"
#include "../tests/support/temp_dir.hpp"
#include "gui/app/floating_windows.hpp"
#include "gui/app/frame.hpp"
#include "main/window_binding.hpp"

namespace {

struct FrameBench {
  FrameBench() {
    frame_pacer().use_clock(clock);
    for (WindowState& w : app.windows.rows) w.show = true;
    // Device labels present, so the settings window draws rather than lists the sound devices.
    app.audio.input_device_labels = {"Micro (ALSA)"};
    for (const FloatingWindow& w : floating_window_table) {
      ViewportInfo& info = ui.viewport(std::string(viewport_id(w)));
      info.inner_rect = Rect{0, 0, w.default_size.width, w.default_size.height};
      info.outer_rect = info.inner_rect;
    }
  }
  ~FrameBench() { frame_pacer().use_clock(system_clock()); }

  TempDir dir;  // in case a window reads the working directory
  FakeClock clock;
  App app;
  FakeUi ui;
  HeadlessImGui strip{Size{900, 45}};
};

void BM_FrameAllWindows(benchmark::State& state) {
  FrameBench b;
  // Fonts and layouts settle.
  for (int i = 0; i < 3; ++i) b.strip.frame([&] { update_frame(b.app, b.ui, station_window_contents()); });
  for (auto _ : state) {
    b.ui.record().clear();
    b.strip.frame([&] { update_frame(b.app, b.ui, station_window_contents()); });
  }
  state.counters["windows"] = static_cast<double>(b.ui.record().shown.size());
}
BENCHMARK(BM_FrameAllWindows)->Unit(benchmark::kMicrosecond);

// One window's wrapper and content, in its own context.
void BM_Window(benchmark::State& state) {
  FrameBench b;
  const std::size_t row = static_cast<std::size_t>(state.range(0));
  const FloatingWindow& w = floating_window_table[row];
  state.SetLabel(std::string(viewport_id(w)));
  auto one = [&] {
    b.ui.show_viewport(viewport_id(w), window_options(b.app, row),
                       [&](UiContext& v) { show_floating_window(b.app, station_window_contents(), row, false, v); });
  };
  for (int i = 0; i < 3; ++i) one();
  for (auto _ : state) one();
}
BENCHMARK(BM_Window)->DenseRange(0, static_cast<int>(floating_window_table.size()) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
