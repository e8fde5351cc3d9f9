// CSV backup of the real schedule (9 750 rows): export and import in rows per
// second, and the same import by the sqlite3 shell's ".import" in the same
// run, as a ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "database/csv_backup.hpp"
#include "database/eibi_download.hpp"
#include "database/store.hpp"
#include "database/text.hpp"

namespace {

const std::filesystem::path real_schedule = std::filesystem::path(STATION_SOURCE_DIR) / "tests/database/data/sked-a25.csv";

// Its own folder with "memories.db" holding the real schedule, imported as a download does.
class ScheduleFolder {
 public:
  ScheduleFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "station-csv-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    init_db();
    std::ifstream in(real_schedule, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    rows = import_eibi(utf8_or_latin1(bytes)).value_or(0);
    (void)export_eibi_csv("eibi_backup.csv");
    // The shell's table: the same columns and index, without the id the file does not hold.
    std::system("sqlite3 shell.db 'PRAGMA journal_mode = WAL; CREATE TABLE eibi (frequency INTEGER NOT NULL, "
                "station TEXT NOT NULL, time TEXT NOT NULL, language TEXT NOT NULL, target TEXT NOT NULL); "
                "CREATE INDEX idx_eibi_freq ON eibi(frequency);' > /dev/null");
    std::ofstream("shell_import.sql") << ".bail on\nBEGIN;\nDELETE FROM eibi;\n.mode csv\n.separator ;\n"
                                         ".import --skip 1 eibi_backup.csv eibi\nCOMMIT;\n";
  }
  ~ScheduleFolder() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::size_t rows = 0;

 private:
  std::filesystem::path old_, path_;
};

ScheduleFolder& folder() {
  static ScheduleFolder f;
  return f;
}

void BM_EibiCsvExport(benchmark::State& state) {
  const std::size_t rows = folder().rows;
  for (auto _ : state) benchmark::DoNotOptimize(export_eibi_csv("export.csv"));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_EibiCsvExport)->Unit(benchmark::kMillisecond);

void BM_EibiCsvImport(benchmark::State& state) {
  const std::size_t rows = folder().rows;
  for (auto _ : state) {
    auto imported = import_eibi_csv("eibi_backup.csv");
    if (!imported || *imported != rows) state.SkipWithError("import failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_EibiCsvImport)->Unit(benchmark::kMillisecond);

// Each iteration replaces the table both ways: our import, then the shell's
// (its time includes starting the shell, as a user running it would see).
void BM_EibiCsvImportVersusSqliteShell(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const std::size_t rows = folder().rows;
  clock::duration ours{}, shell{};
  for (auto _ : state) {
    const auto t0 = clock::now();
    auto imported = import_eibi_csv("eibi_backup.csv");
    const auto t1 = clock::now();
    const int rc = std::system("sqlite3 shell.db < shell_import.sql > /dev/null");
    const auto t2 = clock::now();
    if (!imported || rc != 0) state.SkipWithError("an import failed");
    ours += t1 - t0;
    shell += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  const double ours_s = std::chrono::duration<double>(ours).count();
  const double shell_s = std::chrono::duration<double>(shell).count();
  state.counters["ours_rows_per_s"] = static_cast<double>(rows) * n / ours_s;
  state.counters["shell_rows_per_s"] = static_cast<double>(rows) * n / shell_s;
  state.counters["ours_time_over_shell"] = ours_s / shell_s;
}
BENCHMARK(BM_EibiCsvImportVersusSqliteShell)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
