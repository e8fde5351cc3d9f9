// The waterfall history file as found at start: any content, any width and
// height. At most `height` whole rows are read, each exactly the file's bytes
// at its place, the picture built from them has its fixed size, and a saved
// history reads back the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "gui/app/waterfall.hpp"

namespace {

// The file of every input, in a temporary folder of the run's own (the
// working directory holds libFuzzer's corpus paths).
std::string folder = "/tmp/station-fuzz-XXXXXX";
const std::string history_path = [] {
  if (!mkdtemp(folder.data())) return std::string();
  std::atexit([] { std::filesystem::remove_all(folder); });
  return folder + "/" + waterfall_history_file;
}();

void write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path, "wb");
  FUZZ_CHECK(f != nullptr, "cannot write the input file");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FUZZ_CHECK(!history_path.empty(), "no temporary folder");
  const char* const path = history_path.c_str();
  FuzzedDataProvider input(data, size);
  const auto width = input.ConsumeIntegralInRange<std::uint32_t>(0, 700);
  const auto height = input.ConsumeIntegralInRange<std::uint32_t>(0, 120);
  const auto palette = input.ConsumeIntegral<std::uint8_t>();
  const bool round_trip = input.ConsumeIntegralInRange<int>(0, 15) == 0;  // a save flushes to the disk: not always
  const std::vector<std::uint8_t> content = input.ConsumeRemainingBytes<std::uint8_t>();
  write_file(path, content);

  const WaterfallHistory rows = load_waterfall_history(path, width, height);
  const std::size_t whole = width == 0 ? 0 : content.size() / width;
  FUZZ_CHECK(rows.size() == std::min<std::size_t>(whole, height), "not the rows the picture holds");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    FUZZ_CHECK(rows[r].size() == width, "a row of another width");
    FUZZ_CHECK(std::equal(rows[r].begin(), rows[r].end(), content.begin() + static_cast<std::ptrdiff_t>(r * width)),
               "a row differs from the file");
  }
  FUZZ_CHECK(waterfall_history_from_bytes(content, width).size() == whole, "whole rows miscounted");

  WaterfallState w;
  w.scope_waterfall_width = width == 0 ? 1 : width;
  w.scope_waterfall_height = height;
  w.scope_waterfall_palette = palette;
  w.waterfall_history = rows;
  rebuild_waterfall(w);
  FUZZ_CHECK(w.waterfall_image.size() == std::size_t{w.scope_waterfall_width} * height, "picture size");
  for (std::size_t r = 0; r < rows.size() && width != 0; ++r)
    FUZZ_CHECK(w.waterfall_image[r * width] == waterfall_color(w, rows[r][0]), "picture row not coloured");

  // One more line from the radio, of whatever length the file's start gives.
  const std::size_t n = std::min<std::size_t>(content.size(), 700);
  const std::size_t before = n == w.scope_waterfall_width ? w.waterfall_history.size() : 0;  // a new width clears it
  apply_scope_line(w, std::span(content.data(), n));
  if (n > 0) {
    FUZZ_CHECK(w.scope_waterfall_width == n, "width does not follow the line");
    FUZZ_CHECK(w.waterfall_image.size() == n * height, "picture size after a line");
    const std::size_t expected = before >= height ? before : before + 1;
    FUZZ_CHECK(w.waterfall_history.size() == expected, "history length after a line");
    if (!w.waterfall_history.empty())
      FUZZ_CHECK(std::equal(w.waterfall_history.front().begin(), w.waterfall_history.front().end(), content.begin()) &&
                     w.waterfall_history.front().size() == n,
                 "newest row is not the line");
  }

  if (round_trip) {
    FUZZ_CHECK(save_waterfall_history(path, rows).has_value(), "saving failed");
    FUZZ_CHECK(load_waterfall_history(path, width, height) == rows, "saved history reads back other");
  }
  return 0;
}
