// The per-line cost of the waterfall and the cost of recolouring the whole image.
#include <benchmark/benchmark.h>

#include "gui/app/waterfall.hpp"

namespace {

// Values are (i*37 + seed*11) mod 161, so every byte stays in 0..160 and each seed shifts the
// pattern; for example i=2 and seed=7 give (74+77)%161 = 151.
std::vector<std::uint8_t> sweep(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> line(n);
  for (std::size_t i = 0; i < n; ++i) line[i] = static_cast<std::uint8_t>((i * 37 + seed * 11) % 161);
  return line;
}

// Every row is filled before timing, so each measured step works on a full image rather than a
// partly empty one.
WaterfallState full_waterfall() {
  WaterfallState w;  // 475 × 100
  reset_waterfall_picture(w);
  for (unsigned i = 0; i < w.scope_waterfall_height; ++i) apply_scope_line(w, sweep(w.scope_waterfall_width, i));
  return w;
}

void BM_ScopeLineStep(benchmark::State& state) {
  WaterfallState w = full_waterfall();
  const auto line = sweep(w.scope_waterfall_width, 7);
  for (auto _ : state) {
    apply_scope_line(w, line);
    benchmark::DoNotOptimize(w.waterfall_image.data());
  }
}
BENCHMARK(BM_ScopeLineStep);

void BM_RebuildWaterfall(benchmark::State& state) {
  WaterfallState w = full_waterfall();
  std::uint8_t palette = 0;
  for (auto _ : state) {
    w.scope_waterfall_palette = palette;
    // Cycles through palettes 0 to 6, so consecutive rebuilds never reuse the palette just
    // applied.
    palette = static_cast<std::uint8_t>((palette + 1) % 7);
    rebuild_waterfall(w);
    benchmark::DoNotOptimize(w.waterfall_image.data());
  }
}
BENCHMARK(BM_RebuildWaterfall);

}  // namespace
