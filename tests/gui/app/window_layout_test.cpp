// The windows laid apart on a screen: at the first start and by "Recentrer 🚨",
// on a few screen sizes, without and with a window manager's frames.
#include "gui/app/window_layout.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/store.hpp"
#include "gui/app/floating_windows.hpp"
#include "gui/app/frame.hpp"
#include "support/fake_ui.hpp"
#include "support/temp_dir.hpp"

namespace {

// What a window manager draws around a window; openbox's default theme is (1, 20, 1, 5).
struct Frame {
  float left = 0, top = 0, right = 0, bottom = 0;
};

float right(const Rect& r) { return r.left + r.width; }
float bottom(const Rect& r) { return r.top + r.height; }
bool covers(const Rect& a, const Rect& b) {
  return a.left < right(b) && b.left < right(a) && a.top < bottom(b) && b.top < bottom(a);
}

// The strip at the screen's top left, framed.
Rect strip_rect(const Frame& f) { return Rect{0, 0, 900 + f.left + f.right, 45 + f.top + f.bottom}; }

// A row's window at its default corner with the size it takes on screen:
// its default size, raised to the toolkit's minimum.
LayoutWindow default_window(std::string_view id, const Frame& f) {
  const FloatingWindow& w = floating_window(*row_by_id(id));
  float width = std::max(w.default_size.width, w.os_minimum->width);
  float height = std::max(w.default_size.height, w.os_minimum->height);
  return {Point{w.default_position->x, w.default_position->y}, Size{width + f.left + f.right, height + f.top + f.bottom}};
}

const std::vector<std::string> first_start = {"vfo_window", "mid_window", "right_window"};
// Shown after "Recentrer 🚨" when the other tool windows are closed, in the
// order of the geometry settings, which is the order they are laid in.
const std::vector<std::string> recentered = {"vfo_window",   "mid_window",   "right_window", "scope_window",
                                             "keyer_window", "clock_window", "menu_window",  "mem_manager_window"};

struct Laid {
  std::vector<LayoutWindow> windows;
  std::vector<std::optional<Point>> places;
  std::vector<Rect> rects() const {  // of the windows that got a place
    std::vector<Rect> out;
    for (std::size_t i = 0; i < places.size(); ++i)
      if (places[i]) out.push_back(Rect{places[i]->x, places[i]->y, windows[i].size.width, windows[i].size.height});
    return out;
  }
};

Laid lay(const std::vector<std::string>& ids, const Rect& area, const Frame& f) {
  Laid laid;
  for (const auto& id : ids) laid.windows.push_back(default_window(id, f));
  const std::vector<Rect> fixed{strip_rect(f)};
  laid.places = lay_out_windows(laid.windows, area, fixed);
  return laid;
}

// Every window that got a place is whole on the area and covers neither the
// strip nor another one.
void expect_apart(const Laid& laid, const Rect& area, const Frame& f) {
  const auto rects = laid.rects();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    EXPECT_TRUE(r.left >= area.left && r.top >= area.top && right(r) <= right(area) && bottom(r) <= bottom(area))
        << "window " << i << " leaves the screen";
    EXPECT_FALSE(covers(r, strip_rect(f))) << "window " << i << " covers the strip";
    for (std::size_t j = i + 1; j < rects.size(); ++j) EXPECT_FALSE(covers(r, rects[j])) << i << " covers " << j;
  }
}

struct ScreenCase {
  const char* name;
  Rect area;
  Frame frame;
  std::vector<Point> first_start;  // where the three windows of a first start go
  bool recentered_all_whole;       // every window of "Recentrer 🚨" finds a place
};

const Frame bare{};
const Frame framed{1, 20, 1, 5};

TEST(WindowLayout, FirstStartAndRecenterOnCommonScreens) {
  const ScreenCase cases[] = {
      {"1366x768", {0, 0, 1366, 768}, bare, {{100, 100}, {560, 100}, {840, 100}}, false},
      {"1366x768 framed", {0, 0, 1366, 768}, framed, {{100, 100}, {562, 100}, {844, 100}}, false},
      {"1920x1080", {0, 0, 1920, 1080}, bare, {{100, 100}, {560, 100}, {840, 100}}, true},
      {"1920x1080 framed", {0, 0, 1920, 1080}, framed, {{100, 100}, {562, 100}, {844, 100}}, true},
      {"1920x1080 under a 40 px top panel", {0, 40, 1920, 1040}, framed, {{100, 100}, {562, 100}, {844, 100}}, true},
      {"2560x1440", {0, 0, 2560, 1440}, bare, {{100, 100}, {560, 100}, {840, 100}}, true},
      {"2560x1440 framed", {0, 0, 2560, 1440}, framed, {{100, 100}, {562, 100}, {844, 100}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Laid start = lay(first_start, c.area, c.frame);
    ASSERT_EQ(start.places.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(start.places[i], c.first_start[i]) << first_start[i];

    const Laid recenter = lay(recentered, c.area, c.frame);
    expect_apart(recenter, c.area, c.frame);
    const auto placed = std::count_if(recenter.places.begin(), recenter.places.end(), [](auto& p) { return p.has_value(); });
    if (c.recentered_all_whole)
      EXPECT_EQ(placed, static_cast<long>(recentered.size()));
    else
      EXPECT_LT(placed, static_cast<long>(recentered.size()));  // those that fit are laid; the others keep their corner
  }
}

TEST(WindowLayout, WhereMovingRightAndDownIsEnoughNoWindowMovesUpOrLeft) {
  const Rect area{0, 0, 2560, 1440};
  const Laid laid = lay(recentered, area, framed);
  for (std::size_t i = 0; i < laid.places.size(); ++i) {
    ASSERT_TRUE(laid.places[i]) << recentered[i];
    EXPECT_GE(laid.places[i]->x, laid.windows[i].position.x) << recentered[i];
    EXPECT_GE(laid.places[i]->y, laid.windows[i].position.y) << recentered[i];
  }
  // The main windows keep their row, as at a first start.
  EXPECT_EQ(laid.places[0], (Point{100, 100}));
  EXPECT_EQ(laid.places[1], (Point{562, 100}));
  EXPECT_EQ(laid.places[2], (Point{844, 100}));
}

TEST(WindowLayout, FixedWindowsAreAvoidedAndNothingFitsNowhere) {
  const Rect area{0, 0, 1920, 1080};
  // The operator's own VFO window where the metering window would go, too
  // tall to pass under.
  const std::vector<Rect> fixed{strip_rect(bare), Rect{560, 100, 300, 600}};
  const std::vector<LayoutWindow> windows{default_window("mid_window", bare)};
  const auto places = lay_out_windows(windows, area, fixed);
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0], (Point{860, 100}));

  // Larger than the screen: no place, the window keeps its own corner.
  const std::vector<LayoutWindow> huge{{Point{100, 100}, Size{3000, 200}}, default_window("vfo_window", bare)};
  const auto none = lay_out_windows(huge, area, {});
  EXPECT_EQ(none[0], std::nullopt);
  EXPECT_EQ(none[1], (Point{100, 100}));
  EXPECT_TRUE(lay_out_windows({}, area, {}).empty());
}

// The App's side: the strip's context tells the screen and the frame.
class LaidWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_pacer().use_clock(clock);
    ui.display_area() = Rect{0, 0, 1920, 1080};
    ui.window_info.outer_rect = Rect{0, 0, 902, 70};
    ui.window_info.inner_rect = Rect{1, 20, 900, 45};
  }
  void TearDown() override { frame_pacer().use_clock(system_clock()); }
  void frame() {
    ui.record().clear();
    ::testing::internal::CaptureStdout();
    show_floating_windows(app, ui, WindowContents{}, false, false);
    ::testing::internal::GetCapturedStdout();
  }
  std::optional<Point> given(const std::string& id) {
    for (const auto& [shown, options] : ui.record().shown)
      if (shown == id) return options.position;
    return std::nullopt;
  }
  App built() {
    ::testing::internal::CaptureStdout();  // the start-up size correction line
    App a = build_app();
    ::testing::internal::GetCapturedStdout();
    return a;
  }

  TempDir dir;
  FakeClock clock;
  FakeUi ui;
  App app;
};

TEST_F(LaidWindows, AFirstStartLaysTheWindowsApartAndAStoredPlaceIsNeverMoved) {
  app = built();
  frame();
  EXPECT_EQ(given("vfo_window"), (Point{100, 100}));
  EXPECT_EQ(given("mid_window"), (Point{562, 100}));
  EXPECT_EQ(given("right_window"), (Point{844, 100}));
  EXPECT_EQ(app.windows[WindowRow::Mid].geometry.x, 562);
  EXPECT_EQ(app.windows[WindowRow::Scope].geometry.x, 200) << "hidden: keeps its default";

  // The operator's layout, stored, overlaps as it likes and stays so.
  app.windows[WindowRow::Vfo].geometry.x = 380;
  save_settings(app);
  app = built();
  frame();
  EXPECT_EQ(given("vfo_window"), (Point{380, 100}));
  EXPECT_EQ(given("mid_window"), (Point{562, 100}));

  // Only the metering window's place is missing: it goes around the others.
  auto db = open_db();
  ASSERT_TRUE(exec(*db, "DELETE FROM settings WHERE key IN ('mid_window_x', 'mid_window_y')"));
  app = built();
  frame();
  EXPECT_EQ(given("vfo_window"), (Point{380, 100}));
  EXPECT_EQ(given("right_window"), (Point{844, 100}));
  EXPECT_EQ(given("mid_window"), (Point{1162, 100}));
}

TEST_F(LaidWindows, RecenterLaysEveryShownWindowWholeAndSavesTheirPlaces) {
  (void)init_db();
  app.windows[WindowRow::Vfo].geometry.x = -4000;
  recenter_windows(app, ui);
  frame();
  std::vector<Rect> rects{*ui.window_info.outer_rect};
  for (std::size_t row = 0; row < floating_window_table.size(); ++row) {
    const FloatingWindow& w = floating_window_table[row];
    if (w.geometry_prefix.empty() || !app.windows[row].show) continue;
    const auto place = given(std::string(w.id_text));
    ASSERT_TRUE(place) << w.id_text;
    const float width = std::max(w.default_size.width, w.os_minimum->width) + 2;
    const float height = std::max(w.default_size.height, w.os_minimum->height) + 25;
    const Rect r{place->x, place->y, width, height};
    EXPECT_LE(right(r), 1920) << w.id_text;
    EXPECT_LE(bottom(r), 1080) << w.id_text;
    for (const Rect& other : rects) EXPECT_FALSE(covers(r, other)) << w.id_text;
    rects.push_back(r);
  }
  EXPECT_EQ(rects.size(), 9u);  // the strip and eight windows
  const SettingsMap stored = load_settings();
  EXPECT_EQ(stored.at("vfo_window_x"), fmt::format("{}", app.windows[WindowRow::Vfo].geometry.x));
  EXPECT_EQ(stored.at("vfo_window_width"), "280");  // sizes stay the defaults
}

TEST_F(LaidWindows, WithoutAKnownScreenTheDefaultPlacesStand) {
  ui.display_area().reset();
  app = built();
  frame();
  EXPECT_EQ(given("mid_window"), (Point{400, 100}));
  recenter_windows(app, ui);
  EXPECT_EQ(app.windows[WindowRow::Mid].geometry.x, 400);
}

}  // namespace
