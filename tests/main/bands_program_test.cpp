// The built program on a virtual display with a real schedule excerpt in its
// database: the bands window's EiBi tab is opened with the pointer and a
// search result tuned, then SIGTERM; the stored frequency and mode must be
// the station's.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "database/eibi_download.hpp"
#include "database/store.hpp"
#include "database/text.hpp"
#include "gui/app/tuning.hpp"
#include "gui/view/bands_window.hpp"
#include "gui/view/widgets.hpp"
#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/panels.hpp"
#include "support/child_process.hpp"
#include "support/fake_ui.hpp"
#include "support/temp_dir.hpp"
#include "support/x_windows.hpp"
#include "support/xvfb_display.hpp"

namespace {

using namespace std::chrono_literals;

const std::string bands_title = "📋 Bandes, Mémoires & Base EiBi";

std::optional<XWindow> wait_for_window(const std::string& name, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    for (const XWindow& w : x_windows())
      if (w.name == name) return w;
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

void click_at(int x, int y) {
  const std::string move = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
  std::system((move + " click 1").c_str());
  std::this_thread::sleep_for(300ms);
  std::system("xdotool mousemove_relative 1 1");  // an input frame more
  std::this_thread::sleep_for(300ms);
}

void screenshot(const std::string& name) {
  const char* dir = std::getenv("STATION_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  std::system(("import -window root '" + std::string(dir) + "/" + name + "' 2>/dev/null").c_str());
}

// Where a control of the bands window lies: found on a headless window of
// the same size, fonts and state.
std::optional<Point> bands_target(App& app, Size size, const std::string& name) {
  HeadlessImGui imgui(size);
  FakeUi ui;
  ClickTargets targets;
  for (int i = 0; i < 3; ++i)
    imgui.frame([&] {
      apply_theme(app);
      central_panel(default_panel_frame(), [&] { bands_panel(app, ui, 0); });
    });
  const auto r = targets.find(name);
  if (!r) return std::nullopt;
  return Point{r->GetCenter().x, r->GetCenter().y};
}

TEST(BandsProgram, EibiResultClickedInTheWindowTunesTheRadio) {
  XvfbDisplay display;
  if (!display.ok()) GTEST_SKIP() << "no Xvfb";
  if (XvfbDisplay::find_program("xdotool").empty()) GTEST_SKIP() << "no xdotool";
  TempDir dir;
  init_db();
  std::ifstream file(std::string(STATION_SOURCE_DIR) + "/tests/database/data/sked-excerpt.csv", std::ios::binary);
  ASSERT_TRUE(import_eibi(utf8_or_latin1(std::string(std::istreambuf_iterator<char>(file), {}))));
  ASSERT_TRUE(upsert_settings({{"frequency", "690000"}, {"frequency_a", "690000"}, {"mode", "USB"}}));

  ChildProcess program({STATION_PROGRAM}, true, (dir.path() / "stderr.txt").string());
  const auto window = wait_for_window(bands_title);
  ASSERT_TRUE(window) << "the bands window never showed";
  std::this_thread::sleep_for(500ms);

  // The same state as the program's: 690 kHz and the lists around it.
  App app;
  app.frequency = 690'000;
  app.memory_list = load_memories();
  refresh_eibi(app, app.frequency);
  ASSERT_EQ(app.eibi_search_results.size(), 3u);
  ASSERT_EQ(app.eibi_search_results[2].station, "R.Algiers Int.");
  const Size size{static_cast<float>(window->width), static_cast<float>(window->height)};

  const auto tab = bands_target(app, size, "EIBI");
  ASSERT_TRUE(tab);
  click_at(window->x + static_cast<int>(tab->x), window->y + static_cast<int>(tab->y));
  app.right_panel_tab = RightPanelTab::Eibi;
  const auto result = bands_target(app, size, "eibi result 2");
  ASSERT_TRUE(result);
  click_at(window->x + static_cast<int>(result->x), window->y + static_cast<int>(result->y));
  screenshot("bands-eibi.png");

  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  program.wait(10s);
  EXPECT_EQ(program.exit_status(), 0);
  const SettingsMap settings = load_settings();
  EXPECT_EQ(settings.at("frequency"), "693000") << "R.Algiers Int., the third result";
  EXPECT_EQ(settings.at("mode"), "AM");
}

}  // namespace
