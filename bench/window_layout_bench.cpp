// The cost of laying the windows apart, which "Recentrer 🚨" pays on the GUI
// thread: the eight windows it shows, and all eleven, framed as openbox
// frames them, on three screens. On the smaller ones not all fit, so the
// packing's search runs to its end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "gui/app/window_layout.hpp"
#include "gui/app/window_registry.hpp"

namespace {

std::vector<LayoutWindow> shown(bool all) {
  std::vector<LayoutWindow> out;
  for (std::string_view id : {"vfo_window", "mid_window", "right_window", "scope_window", "keyer_window",
                              "clock_window", "menu_window", "mem_manager_window", "config_window", "wiki_window",
                              "csv_window"}) {
    const FloatingWindow& w = floating_window(*row_by_id(id));
    const bool tool = id == "config_window" || id == "wiki_window" || id == "csv_window";
    if (tool && !all) continue;
    const float width = std::max(w.default_size.width, w.os_minimum->width) + 2;
    const float height = std::max(w.default_size.height, w.os_minimum->height) + 25;
    out.push_back({Point{w.default_position->x, w.default_position->y}, Size{width, height}});
  }
  return out;
}

void BM_LayOutWindows(benchmark::State& state) {
  const std::vector<LayoutWindow> windows = shown(state.range(2) != 0);
  const Rect area{0, 0, static_cast<float>(state.range(0)), static_cast<float>(state.range(1))};
  const std::vector<Rect> strip{Rect{0, 0, 902, 70}};
  for (auto _ : state) benchmark::DoNotOptimize(lay_out_windows(windows, area, strip));
}
BENCHMARK(BM_LayOutWindows)
    ->ArgNames({"width", "height", "all"})
    ->Args({1366, 768, 0})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({2560, 1440, 0})
    ->Args({2560, 1440, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
