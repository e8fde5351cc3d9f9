// The floating window wrappers driven with made-up window records: what they
// keep of each window's size and position, and when.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "database/store.hpp"
#include "gui/app/floating_windows.hpp"
#include "gui/app/frame.hpp"
#include "support/fake_ui.hpp"
#include "support/temp_dir.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Looks up a window's row by a linear search of floating_window_table on its viewport id; an
// unknown id records a non-fatal failure and falls back to row 0, so the test goes on but drives
// whatever window sits first in the table.
std::size_t row_of(std::string_view id) {
  for (std::size_t i = 0; i < floating_window_table.size(); ++i)
    if (viewport_id(floating_window_table[i]) == id) return i;
  ADD_FAILURE() << "no row " << id;
  return 0;
}

// Every inner rectangle starts at the same corner (10, 30), so only the size varies between calls;
// the resize tests read nothing but the size.
Rect inner(float w, float h) { return Rect{10, 30, w, h}; }

// The frame pacer and the menu frame counter are shared by every test, so SetUp puts the pacer on
// the fake clock and zeroes the counter, and TearDown hands the pacer back the system clock so the
// fake one never leaks into a later test.
class WindowWrapper : public testing::Test {
 protected:
  void SetUp() override {
    frame_pacer().use_clock(clock);
    reset_menu_frame_counter();
  }
  void TearDown() override { frame_pacer().use_clock(system_clock()); }

  // One frame of the wrapper of this window, with what the window reports.
  std::string frame(std::string_view id, const ViewportInfo& info, bool strip_closing = false) {
    // The fake viewport's report is set before the frame so the wrapper reads it during this very
    // frame; stdout is captured so the returned string holds exactly the "Resize" lines this one
    // frame printed, or is empty.
    ui.viewport(std::string(id)) = info;
    testing::internal::CaptureStdout();
    ui.show_viewport(id, {}, [&](UiContext& v) { show_floating_window(app, contents, row_of(id), strip_closing, v); });
    return testing::internal::GetCapturedStdout();
  }

  FakeClock clock;
  App app;
  FakeUi ui;
  // With empty contents only the wrapper logic runs, so any output and any change to the geometry
  // comes from the wrapper alone.
  const WindowContents contents{};  // the wrappers alone
};

// One resize case: the inner size the window reports and whether the wrapper should store it over
// the 600 x 400 the test sets first; PrintTo makes a failure name the case instead of dumping its
// bytes.
struct ResizeCase {
  const char* name;
  Size reported;
  bool stored;
  friend void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }
};

class ResizeRule : public WindowWrapper, public testing::WithParamInterface<ResizeCase> {};

// From the cases below, a report replaces the stored size only when a side moves by more than two
// pixels and neither side is under 100: 601 x 401 and 602 x 398 are ignored, 603 x 400 and 600 x
// 402.5 are kept, 500 x 400 is kept because it is 100 smaller, while 99 x 400 and 600 x 99.5 are
// refused whatever the step.
TEST_P(ResizeRule, SizeFollowsOnlyStepsOfMoreThanTwoPixels) {
  app.windows[WindowRow::Config].geometry.width = 600;
  app.windows[WindowRow::Config].geometry.height = 400;
  const ResizeCase& c = GetParam();
  ViewportInfo info;
  info.inner_rect = inner(c.reported.width, c.reported.height);
  const std::string out = frame("config_window", info);
  if (c.stored) {
    EXPECT_EQ(app.windows[WindowRow::Config].geometry.width, c.reported.width);
    EXPECT_EQ(app.windows[WindowRow::Config].geometry.height, c.reported.height);
    // The printed line has one decimal per side, so the three_wider case prints "Resize Config ->
    // L: 603.0, H: 400.0" and taller_only prints "H: 402.5".
    EXPECT_EQ(out, fmt::format("Resize Config -> L: {:.1f}, H: {:.1f}\n", c.reported.width, c.reported.height));
  } else {
    EXPECT_EQ(app.windows[WindowRow::Config].geometry.width, 600);
    EXPECT_EQ(app.windows[WindowRow::Config].geometry.height, 400);
    EXPECT_EQ(out, "");
  }
}

// The last argument names each instance after its case, so a failing run reads as, for example,
// the exactly_two instance rather than a bare index.
INSTANTIATE_TEST_SUITE_P(Cases, ResizeRule,
                         testing::Values(ResizeCase{"one_pixel_each_way", {601, 401}, false},
                                         ResizeCase{"exactly_two", {602, 398}, false},
                                         ResizeCase{"three_wider", {603, 400}, true},
                                         ResizeCase{"taller_only", {600, 402.5f}, true},
                                         ResizeCase{"narrower", {500, 400}, true},
                                         ResizeCase{"below_100_wide", {99, 400}, false},
                                         ResizeCase{"below_100_high", {600, 99.5f}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Over eleven frames the menu prints a single line: its first ten frames keep nothing (see
// MenuKeepsNothingInItsFirstTenFrames), and the eleventh takes the 260 x 554 report and prints it.
TEST_F(WindowWrapper, MenuLineReadsAsPrinted) {
  ViewportInfo info;
  info.inner_rect = inner(260, 554);
  std::string out;
  for (int i = 0; i < 11; ++i) out += frame("menu_window", info);
  EXPECT_EQ(out, "Resize Menu -> L: 260.0, H: 554.0\n");
}

// While minimised, a standard window keeps neither the small inner size nor the outer rectangle it
// reports, even when the strip closes or its own close button is pressed; the close still clears
// show and open, and the stored x stays at 300.
TEST_F(WindowWrapper, MinimisedStandardWindowKeepsNothing) {
  app.windows[WindowRow::Wiki].geometry.width = 540;
  app.windows[WindowRow::Wiki].geometry.height = 420;
  ViewportInfo info;
  info.minimized = true;
  info.inner_rect = inner(160, 120);
  info.outer_rect = Rect{-32000, -32000, 160, 140};
  EXPECT_EQ(frame("wiki_window", info, /*strip_closing=*/true), "");
  info.close_requested = true;
  frame("wiki_window", info);
  EXPECT_EQ(app.windows[WindowRow::Wiki].geometry.width, 540);
  EXPECT_EQ(app.windows[WindowRow::Wiki].geometry.height, 420);
  EXPECT_EQ(app.windows[WindowRow::Wiki].geometry.x, 300);
  EXPECT_FALSE(app.windows[WindowRow::Wiki].show);
  EXPECT_FALSE(app.windows[WindowRow::Wiki].open);
}

// A call launcher is the exception: minimised at 80 x 20 it stores and prints that size, and at
// its close it takes the outer corner even when negative (-5, -6) and clears show, open and
// app.show_keyer_window together.
TEST_F(WindowWrapper, MinimisedCallLauncherWindowTakesWhatItIsTold) {
  app.windows[WindowRow::Keyer].show = app.show_keyer_window = true;
  ViewportInfo info;
  info.minimized = true;
  info.inner_rect = inner(80, 20);
  EXPECT_EQ(frame("keyer_window", info), "Resize Keyer -> L: 80.0, H: 20.0\n");
  EXPECT_EQ(app.windows[WindowRow::Keyer].geometry.width, 80);
  EXPECT_EQ(app.windows[WindowRow::Keyer].geometry.height, 20);

  info.outer_rect = Rect{-5, -6, 90, 40};
  info.close_requested = true;
  frame("keyer_window", info);
  EXPECT_EQ(app.windows[WindowRow::Keyer].geometry.x, -5);
  EXPECT_EQ(app.windows[WindowRow::Keyer].geometry.y, -6);
  EXPECT_FALSE(app.windows[WindowRow::Keyer].show);
  EXPECT_FALSE(app.show_keyer_window);
  EXPECT_FALSE(app.windows[WindowRow::Keyer].open);
}

// Inner and outer rectangles differ on purpose: the size is read from the inner one (604 x 390,
// already equal to what is stored, so no resize line) and the place from the outer one (200, 550),
// and only a frame with strip_closing set writes the place.
TEST_F(WindowWrapper, StripClosingStoresPlaceAndSize) {
  app.windows[WindowRow::Scope].show = true;
  app.windows[WindowRow::Scope].geometry.x = app.windows[WindowRow::Scope].geometry.y = 0;
  app.windows[WindowRow::Scope].geometry.width = 604;
  app.windows[WindowRow::Scope].geometry.height = 390;
  ViewportInfo info;
  info.inner_rect = Rect{201, 580, 604, 390};
  info.outer_rect = Rect{200, 550, 606, 421};
  frame("scope_window", info, /*strip_closing=*/false);
  EXPECT_EQ(app.windows[WindowRow::Scope].geometry.x, 0) << "the position is kept only at a close";
  frame("scope_window", info, /*strip_closing=*/true);
  EXPECT_EQ(app.windows[WindowRow::Scope].geometry.x, 200);
  EXPECT_EQ(app.windows[WindowRow::Scope].geometry.y, 550);
  EXPECT_EQ(app.windows[WindowRow::Scope].geometry.width, 604);
  EXPECT_EQ(app.windows[WindowRow::Scope].geometry.height, 390);
  EXPECT_TRUE(app.windows[WindowRow::Scope].show) << "the strip's closing does not hide the window";
}

// The outer rectangle here is only 99 wide, yet at the close its corner still becomes the stored
// place (400, 100), while the size stays at the 280 x 545 that the inner report already matches.
TEST_F(WindowWrapper, SmallOuterRectangleIsNotTakenAtClose) {
  ViewportInfo info;
  info.inner_rect = inner(280, 545);
  info.outer_rect = Rect{400, 100, 99, 600};
  app.windows[WindowRow::Mid].geometry.width = 280;
  app.windows[WindowRow::Mid].geometry.height = 545;
  info.close_requested = true;
  frame("mid_window", info);
  EXPECT_EQ(app.windows[WindowRow::Mid].geometry.x, 400);
  EXPECT_EQ(app.windows[WindowRow::Mid].geometry.y, 100);
  EXPECT_FALSE(app.windows[WindowRow::Mid].show);
}

// A close stores the outer corner (50, 60) and the inner size (700 x 520) in the same frame, then
// clears both show and open.
TEST_F(WindowWrapper, CloseButtonStoresThenHides) {
  ViewportInfo info;
  info.inner_rect = inner(700, 520);
  info.outer_rect = Rect{50, 60, 702, 550};
  info.close_requested = true;
  app.windows[WindowRow::MemManager].show = true;
  frame("mem_manager_window", info);
  EXPECT_EQ(app.windows[WindowRow::MemManager].geometry.x, 50);
  EXPECT_EQ(app.windows[WindowRow::MemManager].geometry.y, 60);
  EXPECT_EQ(app.windows[WindowRow::MemManager].geometry.width, 700);
  EXPECT_EQ(app.windows[WindowRow::MemManager].geometry.height, 520);
  EXPECT_FALSE(app.windows[WindowRow::MemManager].show);
  EXPECT_FALSE(app.windows[WindowRow::MemManager].open);
}

// During its first ten frames the menu stores nothing, even with strip_closing set each time,
// while the counter climbs to 10; the eleventh frame takes the 300 x 600 size but leaves x at its
// default 200, because that frame carries no close.
TEST_F(WindowWrapper, MenuKeepsNothingInItsFirstTenFrames) {
  app.windows[WindowRow::Menu].show = true;
  app.windows[WindowRow::Menu].geometry.width = 240;
  app.windows[WindowRow::Menu].geometry.height = 554;
  ViewportInfo info;
  info.inner_rect = inner(300, 600);
  info.outer_rect = Rect{20, 30, 302, 630};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(frame("menu_window", info, /*strip_closing=*/true), "");
  EXPECT_EQ(app.windows[WindowRow::Menu].geometry.width, 240);
  EXPECT_EQ(app.windows[WindowRow::Menu].geometry.x, 200);
  EXPECT_EQ(menu_frame_counter(), 10u);
  frame("menu_window", info);
  EXPECT_EQ(app.windows[WindowRow::Menu].geometry.width, 300);
  EXPECT_EQ(app.windows[WindowRow::Menu].geometry.height, 600);
  EXPECT_EQ(app.windows[WindowRow::Menu].geometry.x, 200) << "no close this frame";
}

// A close on the fourth frame, still inside the first ten, hides the menu and resets the counter
// to 0 but stores nothing, so width and x keep their defaults, 260 and 200.
TEST_F(WindowWrapper, MenuClosedEarlyLeavesGeometryAlone) {
  app.windows[WindowRow::Menu].show = true;
  ViewportInfo info;
  info.inner_rect = inner(300, 600);
  info.outer_rect = Rect{20, 30, 302, 630};
  for (int i = 0; i < 3; ++i) frame("menu_window", info);
  info.close_requested = true;
  frame("menu_window", info);
  EXPECT_FALSE(app.windows[WindowRow::Menu].show);
  EXPECT_FALSE(app.windows[WindowRow::Menu].open);
  EXPECT_EQ(menu_frame_counter(), 0u);
  EXPECT_EQ(app.windows[WindowRow::Menu].geometry.width, 260);
  EXPECT_EQ(app.windows[WindowRow::Menu].geometry.x, 200);
}

// A close after twelve frames is past the first ten, so the outer corner is stored (x = 20) and
// the counter goes back to 0 for the next opening.
TEST_F(WindowWrapper, MenuClosedLaterStoresAndCountsAgain) {
  app.windows[WindowRow::Menu].show = true;
  ViewportInfo info;
  info.inner_rect = inner(300, 600);
  for (int i = 0; i < 12; ++i) frame("menu_window", info);
  info.outer_rect = Rect{20, 30, 302, 630};
  info.close_requested = true;
  frame("menu_window", info);
  EXPECT_EQ(app.windows[WindowRow::Menu].geometry.x, 20);
  EXPECT_EQ(menu_frame_counter(), 0u);
}

// focused_window is cleared before each frame so a name left by the previous window cannot pass
// the check; the six windows of the first list write their id when focused, the six of the second
// leave it empty.
TEST_F(WindowWrapper, OnlyPacedAndCallLauncherWindowsNameTheFocus) {
  ViewportInfo info;
  info.focused = true;
  for (const char* id : {"vfo_window", "mid_window", "right_window", "scope_window", "clock_window", "keyer_window"}) {
    app.focused_window.reset();
    frame(id, info);
    EXPECT_EQ(app.focused_window, std::optional<std::string>(id));
  }
  for (const char* id : {"wiki_window", "config_window", "mem_manager_window", "csv_window", "menu_window",
                         "gains_window"}) {
    app.focused_window.reset();
    frame(id, info);
    EXPECT_EQ(app.focused_window, std::nullopt) << id;
  }
}

// The gains window prints nothing and sets no focus even while focused and on a strip-closing
// frame; its close button only clears show.
TEST_F(WindowWrapper, GainsWindowOnlyDrawsAndCloses) {
  app.windows[WindowRow::Gains].show = true;
  ViewportInfo info;
  info.inner_rect = inner(500, 500);
  info.outer_rect = Rect{1, 2, 502, 530};
  info.focused = true;
  EXPECT_EQ(frame("gains_window", info, /*strip_closing=*/true), "");
  info.close_requested = true;
  frame("gains_window", info);
  EXPECT_FALSE(app.windows[WindowRow::Gains].show);
  EXPECT_EQ(app.focused_window, std::nullopt);
}

// Before the window is open, its options carry the stored place unchanged, however far off screen
// (x = 5000), and the stored inner size; once open, both come back empty so the window stays where
// the operator put it, and only the minimum size is still sent.
TEST_F(WindowWrapper, OptionsPlaceAWindowOnlyWhileItIsNotOpen) {
  app.windows[WindowRow::Vfo].geometry.x = 5000;  // far off every screen: handed on unchanged
  const std::size_t vfo = row_of("vfo_window");
  ViewportOptions closed = window_options(app, vfo);
  EXPECT_EQ(closed.title, "🎛 Double VFO & Modes");
  EXPECT_EQ(closed.position, (Point{5000, 100}));
  EXPECT_EQ(closed.inner_size, (Size{280, 420}));
  EXPECT_EQ(closed.min_inner_size, (Size{460, 548}));

  app.windows[WindowRow::Vfo].open = true;
  ViewportOptions open = window_options(app, vfo);
  EXPECT_EQ(open.position, std::nullopt);
  EXPECT_EQ(open.inner_size, std::nullopt);
  EXPECT_EQ(open.min_inner_size, (Size{460, 548}));

  EXPECT_EQ(window_options(app, row_of("wiki_window")).title, "Mini-Wiki - Guide d'Utilisation v16.1.0");
  EXPECT_EQ(window_options(app, row_of("config_window")).min_inner_size, (Size{533, 558}));

  // Gains is the one window given an inner size but neither a place nor a minimum.
  ViewportOptions gains = window_options(app, row_of("gains_window"));
  EXPECT_EQ(gains.title, "🎚 Réglages Gains & Niveaux");
  EXPECT_EQ(gains.inner_size, (Size{320, 540}));
  EXPECT_EQ(gains.position, std::nullopt);
  EXPECT_EQ(gains.min_inner_size, std::nullopt);
}

class FrameWindows : public WindowWrapper {
 protected:
  // Clears the record, runs one full frame over every row, and returns the ids in the order they
  // were shown.
  std::vector<std::string> shown_in_a_frame(bool first_frame = false, bool closing = false) {
    ui.record().clear();
    show_floating_windows(app, ui, contents, closing, first_frame);
    return ui.record().shown_ids();
  }
  void show_all() {
    for (WindowState& w : app.windows.rows) w.show = true;
  }
};

// Windows come in table order, not in geometry order; after one frame every shown row except Gains
// is marked open, and hiding a row clears its open flag, so it gets its stored place again on the
// next show.
TEST_F(FrameWindows, ShownInTableOrderWhileTheirFlagIsSet) {
  show_all();
  EXPECT_THAT(shown_in_a_frame(),
              ElementsAre("wiki_window", "config_window", "mem_manager_window", "csv_window", "gains_window",
                          "keyer_window", "menu_window", "vfo_window", "mid_window", "right_window", "scope_window",
                          "clock_window"));
  for (std::size_t row = 0; row < floating_window_count; ++row)
    EXPECT_EQ(app.windows[row].open, row != row_index(WindowRow::Gains)) << floating_window_table[row].id_text;

  app.windows[WindowRow::Vfo].show = app.windows[WindowRow::Mid].show = app.windows[WindowRow::Right].show = false;
  app.windows[WindowRow::Keyer].show = false;
  EXPECT_THAT(shown_in_a_frame(), ElementsAre("wiki_window", "config_window", "mem_manager_window", "csv_window",
                                              "gains_window", "menu_window", "scope_window", "clock_window"));
  EXPECT_FALSE(app.windows[WindowRow::Vfo].open) << "hidden elsewhere: placed again when shown";
}

// Each window is shown twice to become open, then given a stored geometry whose first two fields
// are width and height and last two x and y, hidden and shown again; the options must carry 640,
// 320 and the stored size raised to the start-up minimum, which turns the keyer's 160 x 30 into
// 717 x 412.
TEST_F(FrameWindows, HiddenWindowComesBackAtItsStoredPlaceAndSize) {
  struct Case {
    WindowRow row;
    Size stored;
    Size shown;  // raised to the start-up minimum, as at start
  };
  const Case cases[] = {
      {WindowRow::Mid, {300, 600}, {300, 600}},
      {WindowRow::Clock, {267, 140}, {267, 140}},
      // A call launcher minimised when last seen stored what it was told.
      {WindowRow::Keyer, {160, 30}, {717, 412}},
  };
  for (const Case& c : cases) {
    const std::string id(floating_window(c.row).id_text);
    SCOPED_TRACE(id);
    WindowState& state = app.windows[c.row];
    state.show = true;
    shown_in_a_frame();
    shown_in_a_frame();  // open: the operator places it from now on
    state.geometry = {c.stored.width, c.stored.height, 640, 320};
    state.show = false;  // unticked in the menu
    shown_in_a_frame();
    state.show = true;
    shown_in_a_frame();
    const auto& shown = ui.record().shown;
    const auto it = std::find_if(shown.begin(), shown.end(), [&](const auto& s) { return s.first == id; });
    ASSERT_NE(it, shown.end());
    EXPECT_EQ(it->second.position, (Point{640, 320}));
    EXPECT_EQ(it->second.inner_size, c.shown);
    state.show = false;
    shown_in_a_frame();
  }
}

// Hiding the menu clears open and puts the counter back to 0, so on its next show it is placed
// again at its default 200, 200 and its first ten frames start over.
TEST_F(FrameWindows, HiddenMenuIsPlacedAgainWhenShown) {
  app.windows[WindowRow::Menu].show = true;
  shown_in_a_frame();
  shown_in_a_frame();
  EXPECT_TRUE(app.windows[WindowRow::Menu].open);
  EXPECT_EQ(menu_frame_counter(), 2u);
  app.windows[WindowRow::Menu].show = false;
  shown_in_a_frame();
  EXPECT_FALSE(app.windows[WindowRow::Menu].open);
  EXPECT_EQ(menu_frame_counter(), 0u);
  app.windows[WindowRow::Menu].show = true;
  shown_in_a_frame();
  ASSERT_EQ(ui.record().shown.at(0).first, "menu_window");
  EXPECT_EQ(ui.record().shown.at(0).second.position, (Point{200, 200}));
}

// Only a first frame turns the stored show_keyer_window flag into the row's show flag; on later
// frames the flag is overwritten from the row, so setting it to true brings back nothing and it
// reads false again.
TEST_F(FrameWindows, StoredKeyerFlagOpensTheWindowOnTheFirstFrameOnly) {
  app.windows[WindowRow::Vfo].show = app.windows[WindowRow::Mid].show = app.windows[WindowRow::Right].show = false;
  app.show_keyer_window = true;
  app.windows[WindowRow::Keyer].show = false;
  EXPECT_THAT(shown_in_a_frame(/*first_frame=*/true), ElementsAre("keyer_window"));
  EXPECT_TRUE(app.windows[WindowRow::Keyer].show);
  EXPECT_TRUE(app.show_keyer_window);

  // Its close button clears both flags; the cleared value is what is saved.
  ui.viewport("keyer_window").close_requested = true;
  shown_in_a_frame();
  EXPECT_FALSE(app.windows[WindowRow::Keyer].show);
  EXPECT_THAT(shown_in_a_frame(), IsEmpty());
  EXPECT_FALSE(app.show_keyer_window);

  // Later on, only the live flag counts.
  app.show_keyer_window = true;
  EXPECT_THAT(shown_in_a_frame(), IsEmpty());
  EXPECT_FALSE(app.show_keyer_window);
}

// Each window gets its own outer and inner rectangle, 10 pixels apart; after eleven frames, so the
// menu is past its first ten, one closing frame must store every window's outer corner (x, x + 1)
// and inner height 580.
TEST_F(FrameWindows, StripClosingReachesEveryShownWindow) {
  show_all();
  float x = 10;
  for (WindowRow row : geometry_order) {
    ViewportInfo& info = ui.viewport(std::string(floating_window(row).id_text));
    info.outer_rect = Rect{x, x + 1, 700, 600};
    info.inner_rect = Rect{x, x + 20, 700, 580};
    x += 10;
  }
  for (int i = 0; i < 11; ++i) shown_in_a_frame();  // past the menu's first ten frames
  shown_in_a_frame(false, /*closing=*/true);
  x = 10;
  for (WindowRow row : geometry_order) {
    const WindowGeometry& g = app.windows[row].geometry;
    EXPECT_EQ(g.x, x) << floating_window(row).id_text;
    EXPECT_EQ(g.y, x + 1) << floating_window(row).id_text;
    EXPECT_EQ(g.height, 580) << floating_window(row).id_text;
    x += 10;
  }
}

// Recentring puts every row of geometry_order back to its default place and size and clears open,
// so the next frame places them again; it shows a fixed set of eight rows plus the keyer flag,
// leaves config, wiki, csv and gains as they were, and saves the result.
TEST_F(FrameWindows, RecenterPlacesTheMainWindowsAgainAndSaves) {
  TempDir dir;
  (void)init_db();
  show_all();
  app.windows[WindowRow::Config].show = false;
  app.windows[WindowRow::Wiki].show = true;
  app.windows[WindowRow::Csv].show = false;
  app.windows[WindowRow::Gains].show = true;
  app.windows[WindowRow::Scope].show = app.windows[WindowRow::Menu].show = app.windows[WindowRow::Clock].show = false;
  app.windows[WindowRow::Keyer].show = app.show_keyer_window = false;
  for (WindowRow row : geometry_order) {
    app.windows[row].open = true;
    app.windows[row].geometry.x = -4000;
    app.windows[row].geometry.width = 3;
  }

  recenter_windows(app, ui);

  for (WindowRow row : geometry_order) {
    const FloatingWindow& w = floating_window(row);
    const WindowGeometry& g = app.windows[row].geometry;
    EXPECT_EQ(g.x, w.default_position->x);
    EXPECT_EQ(g.y, w.default_position->y);
    EXPECT_EQ(g.width, w.default_size.width);
    EXPECT_EQ(g.height, w.default_size.height);
    EXPECT_FALSE(app.windows[row].open) << w.id_text;
  }
  for (WindowRow row : {WindowRow::Scope, WindowRow::Keyer, WindowRow::MemManager, WindowRow::Vfo, WindowRow::Mid,
                        WindowRow::Right, WindowRow::Clock, WindowRow::Menu})
    EXPECT_TRUE(app.windows[row].show) << floating_window(row).id_text;
  EXPECT_TRUE(app.show_keyer_window);
  EXPECT_FALSE(app.windows[WindowRow::Config].show);
  EXPECT_TRUE(app.windows[WindowRow::Wiki].show);
  EXPECT_FALSE(app.windows[WindowRow::Csv].show);
  EXPECT_TRUE(app.windows[WindowRow::Gains].show);

  const SettingsMap stored = load_settings();
  EXPECT_EQ(stored.at("scope_window_y"), "550");
  EXPECT_EQ(stored.at("show_menu_window"), "1");

  // The next frame hands every shown window its default place.
  shown_in_a_frame();
  for (const auto& [id, options] : ui.record().shown) {
    const FloatingWindow& w = floating_window_table[row_of(id)];
    if (!w.default_position) continue;
    EXPECT_EQ(options.position, (Point{w.default_position->x, w.default_position->y})) << id;
  }
}

}  // namespace
