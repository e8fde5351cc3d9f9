// The update scan over the largest listing the check accepts.
#include <benchmark/benchmark.h>

#include <string>

#include "main/update_check.hpp"

namespace {

// A directory listing: one line per file, a newer setup at the very end.
std::string plain_listing() {
  const std::string line = "<a href=\"setup_zorvane_v15.0.0.exe\">setup_zorvane_v15.0.0.exe</a> 2024-01-01 12M\n";
  std::string listing;
  while (listing.size() + line.size() < update_listing_limit - 64) listing += line;
  return listing + "setup_zorvane_v17.0.0.exe";
}

// Prefixes back to back with one suffix at the end: every prefix's candidate
// runs to that suffix, the worst case for a scan that rereads candidates.
std::string prefixes_listing() {
  std::string listing;
  while (listing.size() < update_listing_limit - 64) listing += "setup_zorvane_v";
  return listing + "17.0.0.exe";
}

void run_scan(benchmark::State& state, const std::string& listing) {
  for (auto _ : state) benchmark::DoNotOptimize(find_newer_setup(listing, app_version_numbers));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * listing.size()));
}

void BM_ScanDirectoryListing(benchmark::State& state) { run_scan(state, plain_listing()); }
void BM_ScanBackToBackPrefixes(benchmark::State& state) { run_scan(state, prefixes_listing()); }

}  // namespace

BENCHMARK(BM_ScanDirectoryListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanBackToBackPrefixes)->Unit(benchmark::kMillisecond);
