// The cost of deciding that a window need not be presented again: its draw
// data copied and compared with what it last presented, for the floating
// windows as the frame draws them. It is paid by every window every frame, in
// place of a software-GL render and swap that costs milliseconds.
#include <benchmark/benchmark.h>

#include "../tests/support/fake_ui.hpp"
#include "../tests/support/temp_dir.hpp"
#include "gui/app/floating_windows.hpp"
#include "gui/app/frame.hpp"
#include "main/window_binding.hpp"
#include "platform/toolkit/draw_snapshot.hpp"

namespace {

void BM_DrawSnapshotUnchanged(benchmark::State& state) {
  TempDir dir;
  FakeClock clock;
  frame_pacer().use_clock(clock);
  App app;
  FakeUi ui;
  const std::size_t row = static_cast<std::size_t>(state.range(0));
  const FloatingWindow& w = floating_window_table[row];
  const std::string id(viewport_id(w));
  app.windows[row].show = true;
  ui.viewport(id).inner_rect = Rect{0, 0, w.default_size.width, w.default_size.height};
  for (int i = 0; i < 3; ++i)  // fonts and layout settle
    ui.show_viewport(id, window_options(app, row),
                     [&](UiContext& v) { show_floating_window(app, station_window_contents(), row, false, v); });
  frame_pacer().use_clock(system_clock());

  const ImDrawData& data = *ui.imgui_of(id).draw_data();
  DrawSnapshot snapshot;
  snapshot.differs(data);
  std::size_t vertices = 0, commands = 0;
  for (int i = 0; i < data.CmdListsCount; ++i) {
    vertices += static_cast<std::size_t>(data.CmdLists[i]->VtxBuffer.Size);
    commands += static_cast<std::size_t>(data.CmdLists[i]->CmdBuffer.Size);
  }
  for (auto _ : state) benchmark::DoNotOptimize(snapshot.differs(data, [](ImTextureID) { return std::uint64_t{1}; }));
  state.SetLabel(id);
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_DrawSnapshotUnchanged)
    ->DenseRange(0, static_cast<int>(floating_window_table.size()) - 1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
