// One frame of the scope window's content on a headless ImGui context: the
// spectrum of a 475- or 689-point line, the 475 × 100 (or 689 × 100) waterfall
// handed to the toolkit, the controls. A new line arrives before every frame,
// so each frame also copies the image out as the texture upload does.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/support/fake_ui.hpp"
#include "gui/app/app.hpp"
#include "gui/scope/scope_window.hpp"
#include "gui/widgets/theme.hpp"
#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/panels.hpp"
#include "platform/toolkit/ui_context.hpp"

namespace {

std::vector<std::uint8_t> sweep(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> line(n);
  for (std::size_t i = 0; i < n; ++i) line[i] = static_cast<std::uint8_t>((i * 37 + seed * 11) % 161);
  return line;
}

void BM_ScopeWindowFrame(benchmark::State& state) {
  const auto points = static_cast<std::size_t>(state.range(0));
  HeadlessImGui imgui(Size{604, 390});
  App app;
  app.waterfall.scope_waterfall_width = static_cast<std::uint32_t>(points);
  reset_waterfall_picture(app.waterfall);
  for (unsigned i = 0; i < app.waterfall.scope_waterfall_height; ++i) apply_scope_line(app.waterfall, sweep(points, i));
  FakeUi ui;
  ui.keep_uploads(1);  // each upload copied once, as a renderer takes it
  auto frame = [&] {
    imgui.frame([&] {
      apply_theme(app);
      central_panel(default_panel_frame(), [&] { scope_window_content(app, ui); });
    });
  };
  for (int i = 0; i < 3; ++i) frame();  // fonts built, layout settled
  unsigned seed = 0;
  for (auto _ : state) {
    apply_scope_line(app.waterfall, sweep(points, ++seed));
    frame();
    benchmark::DoNotOptimize(imgui.draw_data());
  }
  state.counters["vertices"] = imgui.draw_data()->TotalVtxCount;
}
BENCHMARK(BM_ScopeWindowFrame)->Arg(475)->Arg(689)->Unit(benchmark::kMicrosecond);

}  // namespace
