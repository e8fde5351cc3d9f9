// Schedule import and the two schedule queries on a table of 12 000 rows.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "database/eibi_download.hpp"
#include "database/store.hpp"
#include "database/text.hpp"

namespace {

// Every import must return exactly this many rows: BM_ImportSchedule treats any other count as a
// failure, and its rate counter multiplies iterations by it.
constexpr int schedule_lines = 12000;

// The whole run works in a scratch folder holding its own "memories.db".
class ScratchFolder {
 public:
  // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable string. Changing the
  // working directory before init_db puts the database in the new folder.
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "station-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    init_db();
  }
  // The error_code overloads keep the destructor from throwing. The old directory is restored
  // first, so the folder is not the working directory while it is removed.
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }

 private:
  std::filesystem::path old_, path_;
};

// A schedule as the server sends it: Latin-1, CR LF, header first.
const std::string& synthetic_schedule() {
  // The lambda runs once, on first use, and every benchmark reuses the same text.
  static const std::string text = [] {
    std::string s = "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\r\n";
    char line[160];
    for (int i = 0; i < schedule_lines; ++i) {
      // i * 7919 % 258500 lies in 0..258499, so khz is between 150.0 and 25999.9; for example, i =
      // 1 gives 941.9.
      double khz = 150.0 + (i * 7919 % 258500) / 10.0;  // 150..26000 kHz, scattered
      std::snprintf(line, sizeof line, "%.1f;%02d00-%02d00;;F;R\xE1" "dio %d;F;Eu;r;1;;\r\n", khz, i % 24,
                    (i + 1) % 24, i);
      s += line;
    }
    return s;
  }();
  return text;
}

// The function-local static creates the folder on first use and removes it at program exit.
ScratchFolder& scratch() {
  static ScratchFolder folder;
  return folder;
}

void ensure_schedule_table() {
  scratch();
  // The static runs the import once per process, however many benchmarks call this.
  static const bool imported = import_eibi(utf8_or_latin1(synthetic_schedule())).has_value();
  (void)imported;
}

void BM_ImportSchedule(benchmark::State& state) {
  scratch();
  const std::string& body = synthetic_schedule();
  for (auto _ : state) {
    auto rows = import_eibi(utf8_or_latin1(body));
    if (!rows || *rows != schedule_lines) state.SkipWithError("import failed");
  }
  // kIsRate divides the total by the elapsed time, so the counter reads in rows per second.
  state.counters["rows"] = benchmark::Counter(static_cast<double>(state.iterations()) * schedule_lines,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportSchedule)->Unit(benchmark::kMillisecond);

void BM_EibiNear(benchmark::State& state) {
  ensure_schedule_table();
  for (auto _ : state) benchmark::DoNotOptimize(eibi_near(7100000));
}
BENCHMARK(BM_EibiNear)->Unit(benchmark::kMicrosecond);

void BM_SearchEibi(benchmark::State& state, const char* text) {
  ensure_schedule_table();
  for (auto _ : state) benchmark::DoNotOptimize(search_eibi(text, 7100000));
}
// The four captures run the same query with different search texts.
BENCHMARK_CAPTURE(BM_SearchEibi, empty_text, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchEibi, khz_number, "9500")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchEibi, station_name, "dio 1177")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchEibi, no_match, "nowhere")->Unit(benchmark::kMicrosecond);

}  // namespace
