// One frame of the bands, memories and EiBi window (wrapper and content, in a
// headless context of its own) with a full schedule in the table: the EiBi
// tab listing a 1 000-row search result, and the near-frequency list with
// the stations of a busy frequency. The real schedule (the test data copy) is
// used when present, otherwise a synthetic one of the same size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../tests/support/fake_ui.hpp"
#include "../tests/support/temp_dir.hpp"
#include "database/eibi_download.hpp"
#include "database/text.hpp"
#include "gui/app/floating_windows.hpp"
#include "gui/app/frame.hpp"
#include "main/window_binding.hpp"

namespace {

const std::string real_schedule = std::string(STATION_SOURCE_DIR) + "/tests/database/data/sked-a25.csv";

std::string schedule_text() {
  if (std::ifstream file(real_schedule, std::ios::binary); file)
    return utf8_or_latin1(std::string(std::istreambuf_iterator<char>(file), {}));
  std::string s = "kHz;Time;Days;ITU;Station;Lng;Target\n";
  char line[160];
  for (int i = 0; i < 10'000; ++i) {
    std::snprintf(line, sizeof line, "%d;%02d00-%02d00;;F;Radio %d;F;Eu\n", 2'300 + i * 7 % 24'000, i % 24,
                  (i + 1) % 24, i);
    s += line;
  }
  return s;
}

std::size_t window_row(std::string_view id) {
  for (std::size_t i = 0; i < floating_window_table.size(); ++i)
    if (floating_window_table[i].id_text == id) return i;
  return 0;
}

struct BandsBench {
  BandsBench() {
    frame_pacer().use_clock(clock);
    init_db();
    rows = import_eibi(schedule_text()).value_or(0);
    auto db = open_db();
    auto st = Statement::prepare(*db, "SELECT frequency, station, time, language, target FROM eibi ORDER BY id LIMIT 1000");
    while (st->step().value_or(false)) app.eibi_search_results.push_back(eibi_station_from_row(*st).value());
    app.memory_list = load_memories();
    // The busiest frequency of the table, for the near-frequency list.
    auto busy = Statement::prepare(*db, "SELECT frequency FROM eibi GROUP BY frequency ORDER BY COUNT(*) DESC LIMIT 1");
    if (busy->step().value_or(false)) app.vfo().frequency = static_cast<std::uint64_t>(busy->integer(0).value_or(0));
    app.eibi_near_stations = eibi_near(app.vfo().frequency);
    const FloatingWindow& w = floating_window_table[row];
    ViewportInfo& info = ui.viewport(std::string(viewport_id(w)));
    info.inner_rect = Rect{0, 0, w.default_size.width, w.default_size.height};
    info.outer_rect = info.inner_rect;
  }
  ~BandsBench() { frame_pacer().use_clock(system_clock()); }

  void frame() {
    ui.show_viewport(viewport_id(floating_window_table[row]), window_options(app, row),
                     [&](UiContext& v) { show_floating_window(app, station_window_contents(), row, false, v); });
  }

  TempDir dir;
  FakeClock clock;
  App app;
  FakeUi ui;
  std::size_t row = window_row("right_window");
  std::size_t rows = 0;
};

void run(benchmark::State& state, RightPanelTab tab) {
  BandsBench b;
  b.app.right_panel_tab = tab;
  for (int i = 0; i < 3; ++i) b.frame();  // fonts and layouts settle
  for (auto _ : state) b.frame();
  state.counters["table_rows"] = static_cast<double>(b.rows);
  state.counters["results"] = static_cast<double>(b.app.eibi_search_results.size());
  state.counters["near"] = static_cast<double>(b.app.eibi_near_stations.size());
}

void BM_BandsWindowEibiTab(benchmark::State& state) { run(state, RightPanelTab::Eibi); }
BENCHMARK(BM_BandsWindowEibiTab)->Unit(benchmark::kMicrosecond);

void BM_BandsWindowMemoriesTab(benchmark::State& state) { run(state, RightPanelTab::Memories); }
BENCHMARK(BM_BandsWindowMemoriesTab)->Unit(benchmark::kMicrosecond);

void BM_BandsWindowBandsTab(benchmark::State& state) { run(state, RightPanelTab::Bands); }
BENCHMARK(BM_BandsWindowBandsTab)->Unit(benchmark::kMicrosecond);

}  // namespace
