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

std::size_t row_of(std::string_view id) {
  for (std::size_t i = 0; i < floating_window_table.size(); ++i)
    if (viewport_id(floating_window_table[i]) == id) return i;
  ADD_FAILURE() << "no row " << id;
  return 0;
}

Rect inner(float w, float h) { return Rect{10, 30, w, h}; }

class WindowWrapper : public testing::Test {
 protected:
  void SetUp() override {
    frame_pacer().use_clock(clock);
    reset_menu_frame_counter();
  }
  void TearDown() override { frame_pacer().use_clock(system_clock()); }

  // One frame of the wrapper of this window, with what the window reports.
  std::string frame(std::string_view id, const ViewportInfo& info, bool strip_closing = false) {
    ui.window(std::string(id)) = info;
    testing::internal::CaptureStdout();
    ui.show_viewport(id, {}, [&](UiContext& v) { show_floating_window(app, row_of(id), strip_closing, v); });
    return testing::internal::GetCapturedStdout();
  }

  FakeClock clock;
  App app;
  FakeUi ui;
};

struct ResizeCase {
  const char* name;
  Size reported;
  bool stored;
  friend void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }
};

class ResizeRule : public WindowWrapper, public testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeRule, SizeFollowsOnlyStepsOfMoreThanTwoPixels) {
  app.config_window_width = 600;
  app.config_window_height = 400;
  const ResizeCase& c = GetParam();
  ViewportInfo info;
  info.inner_rect = inner(c.reported.width, c.reported.height);
  const std::string out = frame("config_window", info);
  if (c.stored) {
    EXPECT_EQ(app.config_window_width, c.reported.width);
    EXPECT_EQ(app.config_window_height, c.reported.height);
    EXPECT_EQ(out, fmt::format("Resize Config -> L: {:.1f}, H: {:.1f}\n", c.reported.width, c.reported.height));
  } else {
    EXPECT_EQ(app.config_window_width, 600);
    EXPECT_EQ(app.config_window_height, 400);
    EXPECT_EQ(out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResizeRule,
                         testing::Values(ResizeCase{"one_pixel_each_way", {601, 401}, false},
                                         ResizeCase{"exactly_two", {602, 398}, false},
                                         ResizeCase{"three_wider", {603, 400}, true},
                                         ResizeCase{"taller_only", {600, 402.5f}, true},
                                         ResizeCase{"narrower", {500, 400}, true},
                                         ResizeCase{"below_100_wide", {99, 400}, false},
                                         ResizeCase{"below_100_high", {600, 99.5f}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowWrapper, MenuLineReadsAsPrinted) {
  ViewportInfo info;
  info.inner_rect = inner(260, 554);
  std::string out;
  for (int i = 0; i < 11; ++i) out += frame("menu_window", info);
  EXPECT_EQ(out, "Resize Menu -> L: 260.0, H: 554.0\n");
}

TEST_F(WindowWrapper, MinimisedStandardWindowKeepsNothing) {
  app.wiki_window_width = 540;
  app.wiki_window_height = 420;
  ViewportInfo info;
  info.minimized = true;
  info.inner_rect = inner(160, 120);
  info.outer_rect = Rect{-32000, -32000, 160, 140};
  EXPECT_EQ(frame("wiki_window", info, /*strip_closing=*/true), "");
  info.close_requested = true;
  frame("wiki_window", info);
  EXPECT_EQ(app.wiki_window_width, 540);
  EXPECT_EQ(app.wiki_window_height, 420);
  EXPECT_EQ(app.wiki_window_x, 300);
  EXPECT_FALSE(app.show_wiki_window);
  EXPECT_FALSE(app.wiki_window_open);
}

TEST_F(WindowWrapper, MinimisedCallLauncherWindowTakesWhatItIsTold) {
  app.keyer_window_visible = app.show_keyer_window = true;
  ViewportInfo info;
  info.minimized = true;
  info.inner_rect = inner(80, 20);
  EXPECT_EQ(frame("keyer_window", info), "Resize Keyer -> L: 80.0, H: 20.0\n");
  EXPECT_EQ(app.keyer_window_width, 80);
  EXPECT_EQ(app.keyer_window_height, 20);

  info.outer_rect = Rect{-5, -6, 90, 40};
  info.close_requested = true;
  frame("keyer_window", info);
  EXPECT_EQ(app.keyer_window_x, -5);
  EXPECT_EQ(app.keyer_window_y, -6);
  EXPECT_FALSE(app.keyer_window_visible);
  EXPECT_FALSE(app.show_keyer_window);
  EXPECT_FALSE(app.keyer_window_open);
}

TEST_F(WindowWrapper, StripClosingStoresPlaceAndSize) {
  app.scope_show_window = true;
  app.scope_window_x = app.scope_window_y = 0;
  app.scope_window_width = 604;
  app.scope_window_height = 390;
  ViewportInfo info;
  info.inner_rect = Rect{201, 580, 604, 390};
  info.outer_rect = Rect{200, 550, 606, 421};
  frame("scope_window", info, /*strip_closing=*/false);
  EXPECT_EQ(app.scope_window_x, 0) << "the position is kept only at a close";
  frame("scope_window", info, /*strip_closing=*/true);
  EXPECT_EQ(app.scope_window_x, 200);
  EXPECT_EQ(app.scope_window_y, 550);
  EXPECT_EQ(app.scope_window_width, 604);
  EXPECT_EQ(app.scope_window_height, 390);
  EXPECT_TRUE(app.scope_show_window) << "the strip's closing does not hide the window";
}

TEST_F(WindowWrapper, SmallOuterRectangleIsNotTakenAtClose) {
  ViewportInfo info;
  info.inner_rect = inner(280, 545);
  info.outer_rect = Rect{400, 100, 99, 600};
  app.mid_window_width = 280;
  app.mid_window_height = 545;
  info.close_requested = true;
  frame("mid_window", info);
  EXPECT_EQ(app.mid_window_x, 400);
  EXPECT_EQ(app.mid_window_y, 100);
  EXPECT_FALSE(app.show_mid_window);
}

TEST_F(WindowWrapper, CloseButtonStoresThenHides) {
  ViewportInfo info;
  info.inner_rect = inner(700, 520);
  info.outer_rect = Rect{50, 60, 702, 550};
  info.close_requested = true;
  app.show_mem_manager_window = true;
  frame("mem_manager_window", info);
  EXPECT_EQ(app.mem_window_x, 50);
  EXPECT_EQ(app.mem_window_y, 60);
  EXPECT_EQ(app.mem_window_width, 700);
  EXPECT_EQ(app.mem_window_height, 520);
  EXPECT_FALSE(app.show_mem_manager_window);
  EXPECT_FALSE(app.mem_manager_window_open);
}

TEST_F(WindowWrapper, MenuKeepsNothingInItsFirstTenFrames) {
  app.show_menu_window = true;
  app.menu_window_width = 240;
  app.menu_window_height = 554;
  ViewportInfo info;
  info.inner_rect = inner(300, 600);
  info.outer_rect = Rect{20, 30, 302, 630};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(frame("menu_window", info, /*strip_closing=*/true), "");
  EXPECT_EQ(app.menu_window_width, 240);
  EXPECT_EQ(app.menu_window_x, 200);
  EXPECT_EQ(menu_frame_counter(), 10u);
  frame("menu_window", info);
  EXPECT_EQ(app.menu_window_width, 300);
  EXPECT_EQ(app.menu_window_height, 600);
  EXPECT_EQ(app.menu_window_x, 200) << "no close this frame";
}

TEST_F(WindowWrapper, MenuClosedEarlyLeavesGeometryAlone) {
  app.show_menu_window = true;
  ViewportInfo info;
  info.inner_rect = inner(300, 600);
  info.outer_rect = Rect{20, 30, 302, 630};
  for (int i = 0; i < 3; ++i) frame("menu_window", info);
  info.close_requested = true;
  frame("menu_window", info);
  EXPECT_FALSE(app.show_menu_window);
  EXPECT_FALSE(app.menu_window_open);
  EXPECT_EQ(menu_frame_counter(), 0u);
  EXPECT_EQ(app.menu_window_width, 260);
  EXPECT_EQ(app.menu_window_x, 200);
}

TEST_F(WindowWrapper, MenuClosedLaterStoresAndCountsAgain) {
  app.show_menu_window = true;
  ViewportInfo info;
  info.inner_rect = inner(300, 600);
  for (int i = 0; i < 12; ++i) frame("menu_window", info);
  info.outer_rect = Rect{20, 30, 302, 630};
  info.close_requested = true;
  frame("menu_window", info);
  EXPECT_EQ(app.menu_window_x, 20);
  EXPECT_EQ(menu_frame_counter(), 0u);
}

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

TEST_F(WindowWrapper, GainsWindowOnlyDrawsAndCloses) {
  app.show_gains_window = true;
  ViewportInfo info;
  info.inner_rect = inner(500, 500);
  info.outer_rect = Rect{1, 2, 502, 530};
  info.focused = true;
  EXPECT_EQ(frame("gains_window", info, /*strip_closing=*/true), "");
  info.close_requested = true;
  frame("gains_window", info);
  EXPECT_FALSE(app.show_gains_window);
  EXPECT_EQ(app.focused_window, std::nullopt);
}

TEST_F(WindowWrapper, OptionsPlaceAWindowOnlyWhileItIsNotOpen) {
  app.vfo_window_x = 5000;  // far off every screen: handed on unchanged
  const std::size_t vfo = row_of("vfo_window");
  ViewportOptions closed = window_options(app, vfo);
  EXPECT_EQ(closed.title, "🎛 Double VFO & Modes");
  EXPECT_EQ(closed.position, (Point{5000, 100}));
  EXPECT_EQ(closed.inner_size, (Size{280, 420}));
  EXPECT_EQ(closed.min_inner_size, (Size{460, 548}));

  app.vfo_window_open = true;
  ViewportOptions open = window_options(app, vfo);
  EXPECT_EQ(open.position, std::nullopt);
  EXPECT_EQ(open.inner_size, std::nullopt);
  EXPECT_EQ(open.min_inner_size, (Size{460, 548}));

  EXPECT_EQ(window_options(app, row_of("wiki_window")).title, "Mini-Wiki - Guide d'Utilisation v16.1.0");
  EXPECT_EQ(window_options(app, row_of("config_window")).min_inner_size, (Size{533, 558}));

  ViewportOptions gains = window_options(app, row_of("gains_window"));
  EXPECT_EQ(gains.title, "🎚 Réglages Gains & Niveaux");
  EXPECT_EQ(gains.inner_size, (Size{320, 540}));
  EXPECT_EQ(gains.position, std::nullopt);
  EXPECT_EQ(gains.min_inner_size, std::nullopt);
}

class FrameWindows : public WindowWrapper {
 protected:
  std::vector<std::string> shown_in_a_frame(bool first_frame = false, bool closing = false) {
    ui.record().clear();
    show_floating_windows(app, ui, closing, first_frame);
    return ui.record().shown_ids();
  }
  void show_all() {
    for (const WindowBinding& b : window_bindings) app.*b.show = true;
  }
};

TEST_F(FrameWindows, ShownInTableOrderWhileTheirFlagIsSet) {
  show_all();
  EXPECT_THAT(shown_in_a_frame(),
              ElementsAre("wiki_window", "config_window", "mem_manager_window", "csv_window", "gains_window",
                          "keyer_window", "menu_window", "vfo_window", "mid_window", "right_window", "scope_window",
                          "clock_window"));
  for (const WindowBinding& b : window_bindings) {
    if (b.open) {
      EXPECT_TRUE(app.*b.open) << b.id_text;
    }
  }

  app.show_vfo_window = app.show_mid_window = app.show_right_window = false;
  app.keyer_window_visible = false;
  EXPECT_THAT(shown_in_a_frame(), ElementsAre("wiki_window", "config_window", "mem_manager_window", "csv_window",
                                              "gains_window", "menu_window", "scope_window", "clock_window"));
  EXPECT_FALSE(app.vfo_window_open) << "hidden elsewhere: placed again when shown";
}

TEST_F(FrameWindows, HiddenWindowComesBackAtItsStoredPlaceAndSize) {
  struct Case {
    const char* id;
    bool App::*show;
    float *x, *y, *width, *height;
    Size stored;
    Size shown;  // raised to the start-up minimum, as at start
  };
  const Case cases[] = {
      {"mid_window", &App::show_mid_window, &app.mid_window_x, &app.mid_window_y, &app.mid_window_width,
       &app.mid_window_height, {300, 600}, {300, 600}},
      {"clock_window", &App::show_clock_window, &app.clock_window_x, &app.clock_window_y, &app.clock_window_width,
       &app.clock_window_height, {267, 140}, {267, 140}},
      // A call launcher minimised when last seen stored what it was told.
      {"keyer_window", &App::keyer_window_visible, &app.keyer_window_x, &app.keyer_window_y, &app.keyer_window_width,
       &app.keyer_window_height, {160, 30}, {717, 412}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    app.*c.show = true;
    shown_in_a_frame();
    shown_in_a_frame();  // open: the operator places it from now on
    *c.x = 640, *c.y = 320;
    *c.width = c.stored.width, *c.height = c.stored.height;
    app.*c.show = false;  // unticked in the menu
    shown_in_a_frame();
    app.*c.show = true;
    shown_in_a_frame();
    const auto& shown = ui.record().shown;
    const auto it = std::find_if(shown.begin(), shown.end(), [&](const auto& s) { return s.first == c.id; });
    ASSERT_NE(it, shown.end());
    EXPECT_EQ(it->second.position, (Point{640, 320}));
    EXPECT_EQ(it->second.inner_size, c.shown);
    app.*c.show = false;
    shown_in_a_frame();
  }
}

TEST_F(FrameWindows, HiddenMenuIsPlacedAgainWhenShown) {
  app.show_menu_window = true;
  shown_in_a_frame();
  shown_in_a_frame();
  EXPECT_TRUE(app.menu_window_open);
  EXPECT_EQ(menu_frame_counter(), 2u);
  app.show_menu_window = false;
  shown_in_a_frame();
  EXPECT_FALSE(app.menu_window_open);
  EXPECT_EQ(menu_frame_counter(), 0u);
  app.show_menu_window = true;
  shown_in_a_frame();
  ASSERT_EQ(ui.record().shown.at(0).first, "menu_window");
  EXPECT_EQ(ui.record().shown.at(0).second.position, (Point{200, 200}));
}

TEST_F(FrameWindows, StoredKeyerFlagOpensTheWindowOnTheFirstFrameOnly) {
  app.show_vfo_window = app.show_mid_window = app.show_right_window = false;
  app.show_keyer_window = true;
  app.keyer_window_visible = false;
  EXPECT_THAT(shown_in_a_frame(/*first_frame=*/true), ElementsAre("keyer_window"));
  EXPECT_TRUE(app.keyer_window_visible);
  EXPECT_TRUE(app.show_keyer_window);

  // Its close button clears both flags; the cleared value is what is saved.
  ui.window("keyer_window").close_requested = true;
  shown_in_a_frame();
  EXPECT_FALSE(app.keyer_window_visible);
  EXPECT_THAT(shown_in_a_frame(), IsEmpty());
  EXPECT_FALSE(app.show_keyer_window);

  // Later on, only the live flag counts.
  app.show_keyer_window = true;
  EXPECT_THAT(shown_in_a_frame(), IsEmpty());
  EXPECT_FALSE(app.show_keyer_window);
}

TEST_F(FrameWindows, StripClosingReachesEveryShownWindow) {
  show_all();
  float x = 10;
  for (const auto& fields : window_geometry_fields) {
    const FloatingWindow& w = *window_by_geometry_prefix(fields.geometry_prefix);
    ViewportInfo& info = ui.window(std::string(w.id_text));
    info.outer_rect = Rect{x, x + 1, 700, 600};
    info.inner_rect = Rect{x, x + 20, 700, 580};
    x += 10;
  }
  for (int i = 0; i < 11; ++i) shown_in_a_frame();  // past the menu's first ten frames
  shown_in_a_frame(false, /*closing=*/true);
  x = 10;
  for (const auto& fields : window_geometry_fields) {
    EXPECT_EQ(app.*fields.x, x) << fields.geometry_prefix;
    EXPECT_EQ(app.*fields.y, x + 1) << fields.geometry_prefix;
    EXPECT_EQ(app.*fields.height, 580) << fields.geometry_prefix;
    x += 10;
  }
}

TEST_F(FrameWindows, RecenterPlacesTheMainWindowsAgainAndSaves) {
  TempDir dir;
  (void)init_db();
  show_all();
  app.show_config_window = false;
  app.show_wiki_window = true;
  app.show_csv_window = false;
  app.show_gains_window = true;
  app.scope_show_window = app.show_menu_window = app.show_clock_window = false;
  app.keyer_window_visible = app.show_keyer_window = false;
  for (const WindowBinding& b : window_bindings)
    if (b.open) app.*b.open = true;
  for (const auto& fields : window_geometry_fields) {
    app.*fields.x = -4000;
    app.*fields.width = 3;
  }

  recenter_windows(app);

  for (const auto& fields : window_geometry_fields) {
    const FloatingWindow& w = *window_by_geometry_prefix(fields.geometry_prefix);
    EXPECT_EQ(app.*fields.x, w.default_position->x);
    EXPECT_EQ(app.*fields.y, w.default_position->y);
    EXPECT_EQ(app.*fields.width, w.default_size.width);
    EXPECT_EQ(app.*fields.height, w.default_size.height);
  }
  for (const WindowBinding& b : window_bindings) {
    if (b.open) {
      EXPECT_FALSE(app.*b.open) << b.id_text;
    }
  }
  for (bool App::*shown : {&App::scope_show_window, &App::keyer_window_visible, &App::show_keyer_window,
                           &App::show_mem_manager_window, &App::show_vfo_window, &App::show_mid_window,
                           &App::show_right_window, &App::show_clock_window, &App::show_menu_window})
    EXPECT_TRUE(app.*shown);
  EXPECT_FALSE(app.show_config_window);
  EXPECT_TRUE(app.show_wiki_window);
  EXPECT_FALSE(app.show_csv_window);
  EXPECT_TRUE(app.show_gains_window);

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
