// The built program on a virtual display, started in an empty folder: the
// strip and the main windows where they belong, the menu opened and a theme
// chosen with the pointer, then SIGTERM; the database must hold every
// setting with the windows' places and the theme.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "database/store.hpp"
#include "gui/app/app.hpp"
#include "gui/app/frame.hpp"
#include "gui/app/link.hpp"
#include "gui/scope/scope_window.hpp"
#include "gui/widgets/theme.hpp"
#include "gui/view/window_contents.hpp"
#include "main/window_binding.hpp"
#include "main/program_on_display.hpp"
#include "main/linked_program.hpp"
#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/panels.hpp"
#include "support/child_process.hpp"
#include "support/civ_frames.hpp"
#include "support/pty_pair.hpp"
#include "support/scripted_radio.hpp"
#include "support/fake_ui.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb_display.hpp"

namespace {

using namespace std::chrono_literals;

// Where, in the menu window, a click picks the light theme: found by clicking
// down a headless menu of the same size, fonts and style.
std::optional<Point> light_theme_item(Size menu_size) {
  HeadlessImGui imgui(menu_size);
  App app;
  FakeUi ui;
  auto draw = [&](std::optional<Point> pointer, bool down) {
    imgui.set_pointer(pointer, down);
    imgui.frame([&] {
      apply_theme(app);
      central_panel(default_panel_frame(), [&] { menu_window_content(app, ui); });
    });
  };
  draw(std::nullopt, false);
  for (float y = 0; y < menu_size.height; y += 2) {
    draw(Point{60, y}, true);
    draw(Point{60, y}, false);
    if (app.selected_theme == Theme::Light) return Point{60, y};
  }
  return std::nullopt;
}

TEST(ProgramRun, OpensItsWindowsAndKeepsThemWithTheThemeAtExit) {
  XvfbDisplay display;
  if (!display.ok()) GTEST_SKIP() << "no Xvfb";
  if (XvfbDisplay::find_program("xdotool").empty()) GTEST_SKIP() << "no xdotool";
  TempDir dir;
  const std::string shots = "window-shell";

  ChildProcess program({STATION_PROGRAM}, true, (dir.path() / "stderr.txt").string());
  const auto strip = wait_for_drawn_window("Zorvane --Brevatt-- - V16.1.0");
  ASSERT_TRUE(strip) << "the strip was never drawn";
  EXPECT_EQ(strip->x, 0);
  EXPECT_EQ(strip->y, 0);
  EXPECT_EQ(strip->width, 900);
  EXPECT_EQ(strip->height, 45);

  struct Expected {
    const char* title;
    int x, y, width, height;
  };
  // Empty settings: sizes raised to the start-up minimums, the default places
  // moved right just enough that none covers another.
  const Expected main_windows[] = {
      {"🎛 Double VFO & Modes", 100, 100, 460, 548},
      {"📊 Réception & Métrologie", 560, 100, 280, 545},
      {"📋 Bandes, Mémoires & Base EiBi", 840, 100, 316, 488},
  };
  for (const Expected& e : main_windows) {
    const auto w = wait_for_drawn_window(e.title);
    ASSERT_TRUE(w) << e.title;
    EXPECT_EQ(w->x, e.x) << e.title;
    EXPECT_EQ(w->y, e.y) << e.title;
    EXPECT_EQ(w->width, e.width) << e.title;
    EXPECT_EQ(w->height, e.height) << e.title;
  }
  screenshot(shots + "-start.png");

  click(70, 19);  // "📂 Menu Principal", first in the bar
  const auto menu = wait_for_drawn_window("📂 Menu Principal & Outils", state_limit);
  ASSERT_TRUE(menu) << "the menu did not open";
  EXPECT_EQ(menu->x, 200);
  EXPECT_EQ(menu->y, 200);
  screenshot(shots + "-menu.png");

  const auto item = light_theme_item(Size{static_cast<float>(menu->width), static_cast<float>(menu->height)});
  ASSERT_TRUE(item);
  // The theme shows in every window; the bands window lies clear of the menu.
  const auto bands = wait_for_window("📋 Bandes, Mémoires & Base EiBi");
  ASSERT_TRUE(bands);
  ASSERT_TRUE(click_and_wait_for_change(menu->x + static_cast<int>(item->x), menu->y + static_cast<int>(item->y),
                                        region_of(*bands)))
      << "the light theme did not show";
  screenshot(shots + "-light.png");

  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  program.wait(start_limit);
  EXPECT_EQ(program.exit_status(), 0);

  const SettingsMap settings = load_settings();
  EXPECT_EQ(settings.size(), 202u);
  EXPECT_EQ(settings.at("selected_theme"), "Light");
  EXPECT_EQ(settings.at("show_menu_window"), "1");
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, std::string>>{{"vfo_window_x", "100"},
                                                        {"vfo_window_y", "100"},
                                                        {"vfo_window_width", "460"},
                                                        {"vfo_window_height", "548"},
                                                        {"mid_window_x", "560"},
                                                        {"mid_window_height", "545"},
                                                        {"right_window_x", "840"},
                                                        {"right_window_width", "316"},
                                                        {"menu_window_x", "200"},
                                                        {"menu_window_y", "200"}})
    EXPECT_EQ(settings.at(key), value) << key;
}


// Push-to-talk in the VFO window: the Space bar held down keys the radio, a
// click in another window while it is still held takes the focus away, and
// the radio must be back on receive before the key comes up elsewhere.
TEST(ProgramRun, PushToTalkEndsWhenAnotherWindowTakesTheFocus) {
  XvfbDisplay display;
  if (!display.ok()) GTEST_SKIP() << "no Xvfb";
  if (XvfbDisplay::find_program("xdotool").empty()) GTEST_SKIP() << "no xdotool";
  LinkedProgram linked;
  ASSERT_EQ(linked.start(), "");
  ScriptedRadio& radio = linked.radio;
  const Point connect_at = *linked.connect_at;
  ChildProcess& program = *linked.program;
  ASSERT_TRUE(wait_for_drawn_window("Zorvane --Brevatt-- - V16.1.0"));
  const auto vfo = wait_for_drawn_window("🎛 Double VFO & Modes");
  ASSERT_TRUE(vfo);
  const auto bands = wait_for_drawn_window("📋 Bandes, Mémoires & Base EiBi");
  ASSERT_TRUE(bands);

  click(static_cast<int>(connect_at.x), static_cast<int>(connect_at.y));
  const Bytes receive = to_radio({0x1C, 0x00, 0x00});
  const Bytes transmit = to_radio({0x1C, 0x00, 0x01});
  // The whole-state push ends with the transmit state: the radio was heard.
  ASSERT_TRUE(radio.wait_until([&] { return has_frame(radio, receive); }, state_limit)) << "the program never synced";
  const auto pushed = radio.frames().size();

  click(vfo->x + 10, vfo->y + 10);  // the VFO window's margin, at its top left
  ASSERT_TRUE(wait_until([&] { return focused_x_window() == vfo->id; })) << "the VFO window did not take the focus";
  run("xdotool keydown space");
  ASSERT_TRUE(radio.wait_until([&] { return has_frame(radio, transmit); }, state_limit)) << "Space did not key";
  screenshot("push-to-talk-keyed.png");

  click(bands->x + bands->width - 6, bands->y + bands->height - 6);  // the bands window's margin, at its bottom right
  const bool unkeyed = radio.wait_until(
      [&] {
        const auto f = radio.frames();
        const auto keyed = std::find(f.begin() + static_cast<std::ptrdiff_t>(pushed), f.end(), transmit);
        return keyed != f.end() && std::find(keyed, f.end(), receive) != f.end();
      },
      state_limit);
  run("xdotool keyup space");
  EXPECT_TRUE(unkeyed) << "still keyed after the focus left the VFO window";

  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  program.wait(start_limit);
  EXPECT_EQ(program.exit_status(), 0);
}

}  // namespace
