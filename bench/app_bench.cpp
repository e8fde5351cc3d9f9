// The cost of one save of every setting: the 202 pairs in their text forms,
// one upsert transaction into a real database file, and the history file.
#include <benchmark/benchmark.h>

#include "../tests/support/temp_dir.hpp"
#include "gui/app/app.hpp"
#include "gui/app/settings_keys.hpp"

namespace {

void BM_SaveSettings(benchmark::State& state) {
  TempDir dir;
  init_db();
  App app;
  read_settings(app, {});
  // A full waterfall history, as after a session with the scope on.
  for (std::uint32_t r = 0; r < app.waterfall.scope_waterfall_height; ++r)
    app.waterfall.waterfall_history.emplace_back(app.waterfall.scope_waterfall_width, static_cast<std::uint8_t>(r));
  for (auto _ : state) {
    app.af_gain = static_cast<std::uint8_t>(app.af_gain + 1);  // a changed value each round
    save_settings(app);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(settings_key_count));
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond);

void BM_SettingsPairs(benchmark::State& state) {
  App app;
  read_settings(app, {});
  for (auto _ : state) benchmark::DoNotOptimize(settings_pairs(app));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(settings_key_count));
}
BENCHMARK(BM_SettingsPairs);

}  // namespace
