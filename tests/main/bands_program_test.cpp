// The built program on a virtual display with a real schedule excerpt in its
// database: the bands window's EiBi tab is opened with the pointer and a
// search result tuned, then SIGTERM; the stored frequency and mode must be
// the station's.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "database/eibi_download.hpp"
#include "database/store.hpp"
#include "database/text.hpp"
#include "gui/app/tuning.hpp"
#include "gui/view/bands_window.hpp"
#include "gui/widgets/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "main/program_on_display.hpp"
#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/panels.hpp"
#include "support/child_process.hpp"
#include "support/fake_ui.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb_display.hpp"

namespace {

using namespace std::chrono_literals;

const std::string bands_title = "📋 Bandes, Mémoires & Base EiBi";

// Where a control of the bands window lies: found on a headless window of
// the same size, fonts and state.
std::optional<ImRect> bands_target(App& app, Size size, const std::string& name) {
  HeadlessImGui imgui(size);
  FakeUi ui;
  ClickTargets targets;
  for (int i = 0; i < 3; ++i)
    imgui.frame([&] {
      apply_theme(app);
      central_panel(default_panel_frame(), [&] { bands_panel(app, ui, 0); });
    });
  return targets.find(name);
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
  const auto window = wait_for_drawn_window(bands_title);
  ASSERT_TRUE(window) << "the bands window was never drawn";
  // The VFO window shows the frequency: it changes when a result is tuned,
  // and no pointer over the bands window touches it.
  const auto vfo = wait_for_drawn_window("🎛 Double VFO & Modes");
  ASSERT_TRUE(vfo) << "the VFO window was never drawn";
  const ScreenRegion vfo_left{vfo->x, vfo->y, std::min(vfo->width, window->x - vfo->x), vfo->height};

  // The same state as the program's: 690 kHz and the lists around it.
  App app;
  app.vfo().frequency = 690'000;
  app.memory_list = load_memories();
  refresh_eibi(app, app.vfo().frequency);
  ASSERT_EQ(app.eibi_search_results.size(), 3u);
  ASSERT_EQ(app.eibi_search_results[2].station, "R.Algiers Int.");
  const Size size{static_cast<float>(window->width), static_cast<float>(window->height)};

  const auto tab = bands_target(app, size, "EIBI");
  ASSERT_TRUE(tab);
  app.right_panel_tab = RightPanelTab::Eibi;
  const auto result = bands_target(app, size, "eibi result 2");
  ASSERT_TRUE(result);
  // The tab's content shows below the tab bar, where the pointer on the tab
  // changes nothing: once it changed and holds still, the list is there.
  const int below_tabs = static_cast<int>(tab->Max.y) + 2;
  const ScreenRegion content{window->x, window->y + below_tabs, window->width, window->height - below_tabs};
  ASSERT_TRUE(click_and_wait_for_change(window->x + static_cast<int>(tab->GetCenter().x),
                                        window->y + static_cast<int>(tab->GetCenter().y), content))
      << "the EiBi tab did not open";
  ASSERT_TRUE(click_and_wait_for_change(window->x + static_cast<int>(result->GetCenter().x),
                                        window->y + static_cast<int>(result->GetCenter().y), vfo_left))
      << "the result click tuned nothing";
  screenshot("bands-eibi.png");

  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  program.wait(start_limit);
  EXPECT_EQ(program.exit_status(), 0);
  const SettingsMap settings = load_settings();
  EXPECT_EQ(settings.at("frequency"), "693000") << "R.Algiers Int., the third result";
  EXPECT_EQ(settings.at("mode"), "AM");
}

}  // namespace
