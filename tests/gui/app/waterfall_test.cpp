/*
 * Tests the waterfall. waterfall_color maps a level to a colour through the palette, the threshold
 * offset and the gain. apply_scope_line takes each scope line into a smoothed spectrum_line, a
 * newest-first waterfall_history and an image that scrolls down one row. rebuild_waterfall
 * repaints the image from the history. The history is saved and loaded as raw bytes. All state
 * lives in WaterfallState, and the tests call reset_waterfall_picture after setting the size or
 * the history, giving a black image of scope_waterfall_width by scope_waterfall_height pixels.
 * waterfall_dirty marks that the image changed. The POSIX-only tests kill a save or make it fail
 * in a child process, then check that the old file survives.
 */
#include "gui/app/waterfall.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <numeric>
#include <ostream>

#include "support/temp_dir.hpp"

// Lets gtest print an Rgba in failure messages as four numbers instead of raw bytes.
void PrintTo(const Rgba& c, std::ostream* os) {
  *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Levels are first + 7·i, wrapped to a byte by the cast, so first = 3 gives 3, 10, 17 and so on,
// and ramps with different starts differ at every index.
Bytes ramp_line(std::size_t n, std::uint8_t first) {
  Bytes line(n);
  for (std::size_t i = 0; i < n; ++i) line[i] = static_cast<std::uint8_t>(first + i * 7);
  return line;
}

WaterfallState started() {
  WaterfallState w;
  reset_waterfall_picture(w);
  return w;
}

// Image rows lie one after another, scope_waterfall_width pixels each, with row 0 at the top.
std::span<const Rgba> image_row(const WaterfallState& w, std::size_t r) {
  return std::span<const Rgba>(w.waterfall_image).subspan(r * w.scope_waterfall_width, w.scope_waterfall_width);
}

std::vector<Rgba> colors_of(const WaterfallState& w, const Bytes& line) {
  std::vector<Rgba> out;
  for (auto v : line) out.push_back(waterfall_color(w, v));
  return out;
}

bool row_is_black(const WaterfallState& w, std::size_t r) {
  for (const Rgba& c : image_row(w, r))
    if (!(c == Rgba{0, 0, 0, 255})) return false;
  return true;
}

// --- colours ---------------------------------------------------------------

struct TellingValue {
  // palette is the index from 0 to 6, level is the input byte, and color is the expected result.
  std::uint8_t palette;
  std::uint8_t level;
  Rgba color;
};

// Levels 25, 57, 105, 153, 185 are b = 0, 0.2, 0.5, 0.8, 1 at threshold 25 and contrast 1.
const TellingValue telling_values[] = {
    {0, 25, {0, 0, 0}},       {0, 57, {0, 0, 64}},       {0, 105, {0, 200, 164}},
    {0, 153, {255, 255, 0}},  {0, 185, {255, 0, 0}},     //
    {1, 25, {68, 1, 84}},     {1, 57, {60, 65, 128}},    {1, 105, {33, 145, 140}},
    {1, 153, {125, 207, 85}}, {1, 185, {253, 231, 37}},  //
    {2, 25, {0, 0, 50}},      {2, 57, {7, 48, 91}},      {2, 105, {45, 120, 152}},
    {2, 153, {115, 192, 214}}, {2, 185, {180, 240, 255}},  //
    {3, 25, {0, 0, 4}},       {3, 57, {28, 16, 68}},     {3, 105, {117, 31, 114}},
    {3, 153, {221, 85, 70}},  {3, 185, {252, 252, 191}},  //
    {4, 25, {0, 0, 4}},       {4, 57, {31, 11, 72}},     {4, 105, {115, 26, 104}},
    {4, 153, {221, 80, 41}},  {4, 185, {252, 254, 164}},  //
    {5, 25, {13, 8, 135}},    {5, 57, {84, 2, 163}},     {5, 105, {165, 31, 148}},
    {5, 153, {240, 114, 82}}, {5, 185, {240, 248, 33}},  //
    {6, 25, {0, 0, 0}},       {6, 57, {51, 51, 51}},     {6, 105, {127, 127, 127}},
    {6, 153, {204, 204, 204}}, {6, 185, {255, 255, 255}},
};

TEST(WaterfallColor, TellingValuesOfEveryPalette) {
  for (const auto& t : telling_values) {
    // A fresh state for each row keeps the default threshold 25 and contrast 1 that the levels
    // above assume.
    WaterfallState w;
    w.scope_waterfall_palette = t.palette;
    EXPECT_EQ(waterfall_color(w, t.level), t.color) << "palette " << int(t.palette) << " level " << int(t.level);
  }
}

// With the default threshold 25 and a span of 160, levels below 25 give b = 0 and levels above 185
// give b = 1.
TEST(WaterfallColor, LevelsOutsideTheScaleClampToItsEnds) {
  for (std::uint8_t p = 0; p <= 6; ++p) {
    WaterfallState w;
    w.scope_waterfall_palette = p;
    EXPECT_EQ(waterfall_color(w, 0), waterfall_color(w, 25)) << "palette " << int(p);
    EXPECT_EQ(waterfall_color(w, 255), waterfall_color(w, 185)) << "palette " << int(p);
  }
}

// Gain 5 shrinks the span to 160 / 5 = 32, so level 57 is (57 − 25) · 5 / 160 = 1, the top colour.
TEST(WaterfallColor, ContrastFiveReachesTheTopAt57) {
  for (std::uint8_t p = 0; p <= 6; ++p) {
    WaterfallState top;
    top.scope_waterfall_palette = p;
    WaterfallState w = top;
    w.scope_waterfall_gain = 5.0f;
    EXPECT_EQ(waterfall_color(w, 57), waterfall_color(top, 185)) << "palette " << int(p);
  }
}

TEST(WaterfallColor, PaletteAboveSixIsGrey) {
  WaterfallState w;
  w.scope_waterfall_palette = 9;
  // These are palette 6's colours at 57 and 105, so any index above 6 falls back to that grey
  // ramp.
  EXPECT_EQ(waterfall_color(w, 57), (Rgba{51, 51, 51}));
  EXPECT_EQ(waterfall_color(w, 105), (Rgba{127, 127, 127}));
}

TEST(WaterfallColor, BrokenThresholdOrContrastGivesTheFirstColour) {
  WaterfallState w;
  w.scope_waterfall_palette = 1;
  w.scope_waterfall_gain = std::numeric_limits<float>::quiet_NaN();
  // With a NaN gain, level 100 gives palette 1's colour at b = 0.
  EXPECT_EQ(waterfall_color(w, 100), (Rgba{68, 1, 84}));
}

// --- the scope line step ---------------------------------------------------

TEST(ScopeLine, FirstLineAfterADefaultStart) {
  // started() sizes the picture at 475 by 100. Smoothing works from an old value of 0, so the
  // first byte 3 gives (0·3 + 3 + 2) / 4 = 1. Image row 0 is coloured from the raw line, not the
  // smoothed one.
  WaterfallState w = started();
  const Bytes line = ramp_line(475, 3);
  ASSERT_TRUE(apply_scope_line(w, line));

  EXPECT_EQ(w.scope_waterfall_width, 475u);
  ASSERT_EQ(w.spectrum_line.size(), 475u);
  for (std::size_t i = 0; i < 475; ++i) EXPECT_EQ(w.spectrum_line[i], (line[i] + 2) / 4) << i;
  ASSERT_EQ(w.waterfall_history.size(), 1u);
  EXPECT_EQ(w.waterfall_history[0], line);
  ASSERT_EQ(w.waterfall_image.size(), 475u * 100);
  EXPECT_THAT(image_row(w, 0), testing::ElementsAreArray(colors_of(w, line)));
  for (std::size_t r = 1; r < 100; ++r) EXPECT_TRUE(row_is_black(w, r)) << r;
  EXPECT_TRUE(w.waterfall_dirty);
}

// Each point becomes (3·old + new + 2) / 4 in integer arithmetic. The 255 case sums to 1022, so
// the sum must be held wider than a byte.
TEST(ScopeLine, SmoothingWeighsTheNewLineOneQuarter) {
  WaterfallState w = started();
  w.spectrum_line.assign(475, 100);
  Bytes line(475, 200);
  line[1] = 0;
  line[2] = 101;
  w.spectrum_line[3] = 255;
  line[3] = 255;
  apply_scope_line(w, line);
  EXPECT_EQ(w.spectrum_line[0], 125);  // (300 + 200 + 2) / 4
  EXPECT_EQ(w.spectrum_line[1], 75);   // (300 + 0 + 2) / 4 = 75.5, rounded down
  EXPECT_EQ(w.spectrum_line[2], 100);  // (300 + 101 + 2) / 4 = 100.75
  EXPECT_EQ(w.spectrum_line[3], 255);  // the top level does not overflow
}

// A length change drops the old history and the smoothing: spectrum_line becomes the new line
// itself, and the image is resized to 689 by 100.
TEST(ScopeLine, LineOfANewLengthStartsThePictureAnew) {
  WaterfallState w = started();
  for (int i = 0; i < 5; ++i) apply_scope_line(w, ramp_line(475, i));
  w.waterfall_dirty = false;

  const Bytes line = ramp_line(689, 9);
  ASSERT_TRUE(apply_scope_line(w, line));
  EXPECT_EQ(w.scope_waterfall_width, 689u);
  EXPECT_EQ(w.spectrum_line, line);
  ASSERT_EQ(w.waterfall_history.size(), 1u);
  EXPECT_EQ(w.waterfall_history[0], line);
  ASSERT_EQ(w.waterfall_image.size(), 689u * 100);
  EXPECT_THAT(image_row(w, 0), testing::ElementsAreArray(colors_of(w, line)));
  for (std::size_t r = 1; r < 100; ++r) EXPECT_TRUE(row_is_black(w, r)) << r;
  EXPECT_TRUE(w.waterfall_dirty);
}

// An empty line returns false and leaves every field as it was, including waterfall_dirty.
TEST(ScopeLine, EmptyLineIsIgnored) {
  WaterfallState w = started();
  apply_scope_line(w, ramp_line(475, 1));
  w.waterfall_dirty = false;
  const WaterfallState before = w;
  EXPECT_FALSE(apply_scope_line(w, {}));
  EXPECT_EQ(w.scope_waterfall_width, before.scope_waterfall_width);
  EXPECT_EQ(w.spectrum_line, before.spectrum_line);
  EXPECT_EQ(w.waterfall_history, before.waterfall_history);
  EXPECT_EQ(w.waterfall_image, before.waterfall_image);
  EXPECT_FALSE(w.waterfall_dirty);
}

// The height is changed and then the picture reset, to resize the image. After four lines into
// three rows, the first line has scrolled out and the rows read newest first.
TEST(ScopeLine, ImageScrollsDownOneRowPerLine) {
  WaterfallState w = started();
  w.scope_waterfall_height = 3;
  reset_waterfall_picture(w);
  const Bytes a = ramp_line(475, 20), b = ramp_line(475, 60), c = ramp_line(475, 90), d = ramp_line(475, 130);
  for (const Bytes* line : {&a, &b, &c, &d}) apply_scope_line(w, *line);
  ASSERT_EQ(w.waterfall_image.size(), 475u * 3);
  EXPECT_THAT(image_row(w, 0), testing::ElementsAreArray(colors_of(w, d)));
  EXPECT_THAT(image_row(w, 1), testing::ElementsAreArray(colors_of(w, c)));
  EXPECT_THAT(image_row(w, 2), testing::ElementsAreArray(colors_of(w, b)));
}

// The history grows by one per line until it reaches the height, after which each new line drops
// the oldest.
TEST(ScopeLine, HistoryGrowsToTheHeightThenDropsTheOldest) {
  WaterfallState w = started();
  w.scope_waterfall_height = 3;
  reset_waterfall_picture(w);
  std::vector<Bytes> lines;
  for (int i = 0; i < 5; ++i) lines.push_back(ramp_line(475, 10 * i));

  for (std::size_t i = 0; i < 3; ++i) {
    apply_scope_line(w, lines[i]);
    EXPECT_EQ(w.waterfall_history.size(), i + 1);
  }
  apply_scope_line(w, lines[3]);
  apply_scope_line(w, lines[4]);
  EXPECT_THAT(w.waterfall_history, testing::ElementsAre(lines[4], lines[3], lines[2]));
}

// A history longer than the height (250 against 100) keeps its length: the new line goes in front
// and the last is dropped, so the former [248] becomes the back. rebuild draws only the first 100
// rows.
TEST(ScopeLine, LongerStoredHistoryKeepsItsLength) {
  WaterfallState w;
  for (int i = 0; i < 250; ++i) w.waterfall_history.push_back(ramp_line(475, i));
  reset_waterfall_picture(w);
  rebuild_waterfall(w);
  for (std::size_t r = 0; r < 100; ++r)
    EXPECT_THAT(image_row(w, r), testing::ElementsAreArray(colors_of(w, w.waterfall_history[r]))) << r;

  const Bytes oldest_kept = w.waterfall_history[248];
  const Bytes line = ramp_line(475, 77);
  apply_scope_line(w, line);
  EXPECT_EQ(w.waterfall_history.size(), 250u);
  EXPECT_EQ(w.waterfall_history.front(), line);
  EXPECT_EQ(w.waterfall_history.back(), oldest_kept);
}

// With height 0 there is no image and the history stays empty, yet spectrum_line still follows
// each line, including a change of length.
TEST(ScopeLine, ZeroHeightTakesLinesWithoutAPicture) {
  WaterfallState w;
  w.scope_waterfall_height = 0;
  reset_waterfall_picture(w);
  EXPECT_TRUE(apply_scope_line(w, ramp_line(475, 1)));
  EXPECT_TRUE(apply_scope_line(w, ramp_line(300, 1)));
  EXPECT_TRUE(w.waterfall_image.empty());
  EXPECT_TRUE(w.waterfall_history.empty());
  EXPECT_EQ(w.spectrum_line.size(), 300u);
}

// --- rebuilding the image ----------------------------------------------------

TEST(RebuildWaterfall, ColoursHistoryRowsAndLeavesTheRestBlack) {
  // History rows are drawn by index. Row 2, with 474 bytes, does not match the width of 475, so
  // its image row stays black, as do the rows past the history. colors_of uses the same offset and
  // gain, so the expectations follow them.
  WaterfallState w;
  w.scope_waterfall_height = 6;
  w.scope_waterfall_palette = 3;
  w.scope_waterfall_offset = 10.0f;
  w.scope_waterfall_gain = 2.5f;
  w.waterfall_history = {ramp_line(475, 5), ramp_line(475, 50), ramp_line(474, 90), ramp_line(475, 120)};
  reset_waterfall_picture(w);
  w.waterfall_dirty = false;

  rebuild_waterfall(w);
  ASSERT_EQ(w.waterfall_image.size(), 475u * 6);
  EXPECT_THAT(image_row(w, 0), testing::ElementsAreArray(colors_of(w, w.waterfall_history[0])));
  EXPECT_THAT(image_row(w, 1), testing::ElementsAreArray(colors_of(w, w.waterfall_history[1])));
  EXPECT_TRUE(row_is_black(w, 2));  // a row of the wrong length
  EXPECT_THAT(image_row(w, 3), testing::ElementsAreArray(colors_of(w, w.waterfall_history[3])));
  EXPECT_TRUE(row_is_black(w, 4));
  EXPECT_TRUE(row_is_black(w, 5));
  EXPECT_TRUE(w.waterfall_dirty);
}

// The palette change shows only after rebuild_waterfall, which recolours the four history rows and
// leaves row 4 black.
TEST(RebuildWaterfall, FollowsAPaletteChange) {
  WaterfallState w = started();
  for (int i = 0; i < 4; ++i) apply_scope_line(w, ramp_line(475, 30 * i));
  w.scope_waterfall_palette = 5;
  rebuild_waterfall(w);
  for (std::size_t r = 0; r < 4; ++r)
    EXPECT_THAT(image_row(w, r), testing::ElementsAreArray(colors_of(w, w.waterfall_history[r]))) << r;
  EXPECT_TRUE(row_is_black(w, 4));
}

// --- the history file --------------------------------------------------------

Bytes counting_bytes(std::size_t n) {
  // 0, 1, 2 and so on, wrapping at 256, so consecutive 475-byte rows differ.
  Bytes bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// 1000 bytes give two rows of 475, and the remaining 50 are dropped. Fewer bytes than one row, or
// a width of 0, give no rows. Writing concatenates the rows back into 950 bytes.
TEST(WaterfallHistoryBytes, CutIntoWholeRowsOfTheWidth) {
  const Bytes bytes = counting_bytes(1000);
  const WaterfallHistory rows = waterfall_history_from_bytes(bytes, 475);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], Bytes(bytes.begin(), bytes.begin() + 475));
  EXPECT_EQ(rows[1], Bytes(bytes.begin() + 475, bytes.begin() + 950));

  EXPECT_TRUE(waterfall_history_from_bytes(counting_bytes(300), 475).empty());
  EXPECT_TRUE(waterfall_history_from_bytes(bytes, 0).empty());
  EXPECT_EQ(waterfall_history_to_bytes(rows), Bytes(bytes.begin(), bytes.begin() + 950));
}

// A file size of exactly 150 · 475 shows bare rows with no header. A limit of 100 keeps the first
// 100 rows, the newest, because the history is stored newest first.
TEST(WaterfallHistoryFile, ReadsTheNewestRowsUpToTheHeight) {
  TempDir dir;
  WaterfallState w;
  for (int i = 0; i < 150; ++i) w.waterfall_history.push_back(ramp_line(475, i));
  ASSERT_TRUE(save_waterfall_history(waterfall_history_file, w.waterfall_history).has_value());
  EXPECT_EQ(std::filesystem::file_size(waterfall_history_file), 150u * 475);

  EXPECT_EQ(load_waterfall_history(waterfall_history_file, 475, 150), w.waterfall_history);
  EXPECT_EQ(load_waterfall_history(waterfall_history_file, 475, 1000), w.waterfall_history);
  const WaterfallHistory newest = load_waterfall_history(waterfall_history_file, 475, 100);
  w.waterfall_history.resize(100);
  EXPECT_EQ(newest, w.waterfall_history);
}

TEST(WaterfallHistoryFile, NewestRowComesFirstInTheFile) {
  TempDir dir;
  // Rows are written in history order, front row first.
  const WaterfallHistory rows = {Bytes{1, 2}, Bytes{3, 4}};
  ASSERT_TRUE(save_waterfall_history(waterfall_history_file, rows).has_value());
  std::ifstream in(waterfall_history_file, std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4}));
}

// A missing file, a directory, a zero width and a zero row limit each give an empty history.
TEST(WaterfallHistoryFile, MissingOrUnreadableFileGivesNoHistory) {
  TempDir dir;
  EXPECT_TRUE(load_waterfall_history(waterfall_history_file, 475, 100).empty());
  std::filesystem::create_directory("folder");
  EXPECT_TRUE(load_waterfall_history("folder", 475, 100).empty());

  ASSERT_TRUE(save_waterfall_history(waterfall_history_file, {counting_bytes(475)}).has_value());
  EXPECT_TRUE(load_waterfall_history(waterfall_history_file, 0, 100).empty());
  EXPECT_TRUE(load_waterfall_history(waterfall_history_file, 475, 0).empty());
}

TEST(WaterfallHistoryFile, FileThatCannotBeCreatedIsReported) {
  TempDir dir;
  // Saving into a directory that does not exist reports failure.
  EXPECT_FALSE(save_waterfall_history("absent/waterfall_history.bin", {counting_bytes(475)}).has_value());
}

// Saving an empty history writes an empty file, and the .tmp file beside the target must be gone
// afterwards.
TEST(WaterfallHistoryFile, SavingReplacesTheOldFile) {
  TempDir dir;
  ASSERT_TRUE(save_waterfall_history(waterfall_history_file, {counting_bytes(475), counting_bytes(475)}));
  ASSERT_TRUE(save_waterfall_history(waterfall_history_file, {}));
  EXPECT_EQ(std::filesystem::file_size(waterfall_history_file), 0u);
  EXPECT_FALSE(std::filesystem::exists(std::string(waterfall_history_file) + ".tmp"));
}

Bytes file_bytes(const char* path) {
  // Reads the whole file, so a missing file gives no bytes.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A save cut off by the system, in a child process (POSIX only).
#ifndef _WIN32
// The process dies in the middle of the save (here the file size limit kills
// it, as SIGKILL after SIGTERM would): the previous history is still there.
TEST(WaterfallHistoryFile, ProcessKilledDuringTheSaveKeepsTheOldHistory) {
  // The child gets a core size of 0, so its death leaves no core file, and a file size limit of
  // 100,000 bytes. Writing 475,000 bytes then raises SIGXFSZ. _exit leaves the child without
  // running gtest or static destructors, and the parent checks the signal and that the old bytes
  // are unchanged.
  TempDir dir;
  const WaterfallHistory old_rows(3, ramp_line(475, 5));
  ASSERT_TRUE(save_waterfall_history(waterfall_history_file, old_rows));
  const Bytes before = file_bytes(waterfall_history_file);

  const WaterfallHistory new_rows(1000, ramp_line(475, 9));  // 475 000 bytes
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const rlimit small{100'000, 100'000};
    setrlimit(RLIMIT_FSIZE, &small);  // SIGXFSZ at the 100 000th byte
    (void)save_waterfall_history(waterfall_history_file, new_rows);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not cut off";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(file_bytes(waterfall_history_file), before);

  // The next save replaces both the old file and the leftover.
  ASSERT_TRUE(save_waterfall_history(waterfall_history_file, new_rows));
  EXPECT_EQ(std::filesystem::file_size(waterfall_history_file), 1000u * 475u);
  EXPECT_FALSE(std::filesystem::exists(std::string(waterfall_history_file) + ".tmp"));
}

// A write that fails (a full disk, here the size limit with its signal
// ignored) keeps the old file instead of a part of the new one.
TEST(WaterfallHistoryFile, FailedWriteKeepsTheOldFile) {
  // With SIGXFSZ ignored, the oversized write fails instead of killing the child. The child exits
  // 0 only when the save reported failure, so the parent expects 0, the old bytes and no leftover
  // .tmp.
  TempDir dir;
  ASSERT_TRUE(save_waterfall_history(waterfall_history_file, WaterfallHistory(3, ramp_line(475, 5))));
  const Bytes before = file_bytes(waterfall_history_file);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit small{100'000, 100'000};
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = save_waterfall_history(waterfall_history_file, WaterfallHistory(1000, ramp_line(475, 9)))
                           .has_value();
    _exit(saved ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was reported as done";
  EXPECT_EQ(file_bytes(waterfall_history_file), before);
  EXPECT_FALSE(std::filesystem::exists(std::string(waterfall_history_file) + ".tmp"));
}
#endif  // _WIN32

}  // namespace
