// The built program on a 1920 × 1080 virtual display under a window manager,
// the windows' places read back from the window system: a first start and
// "Recentrer 🚨" lay every shown window whole, and a settings backup restored
// while a window sits elsewhere puts it back, also after the exit and a restart.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "database/csv_backup.hpp"
#include "database/store.hpp"
#include "gui/app/app.hpp"
#include "gui/app/frame.hpp"
#include "gui/scope/scope_window.hpp"
#include "gui/widgets/theme.hpp"
#include "gui/view/window_contents.hpp"
#include "main/window_binding.hpp"
#include "main/program_on_display.hpp"
#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/panels.hpp"
#include "support/child_process.hpp"
#include "support/fake_ui.hpp"
#include "support/temp_dir.hpp"
#include "support/window_manager.hpp"
#include "support/xvfb_display.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int screen_width = 1920, screen_height = 1080;

const std::string strip_title = "Zorvane --Brevatt-- - V16.1.0";
const std::string vfo_title = "🎛 Double VFO & Modes";
const std::string mid_title = "📊 Réception & Métrologie";
const std::string right_title = "📋 Bandes, Mémoires & Base EiBi";
const std::string menu_title = "📂 Menu Principal & Outils";
const std::string csv_title = "Importateur / Exportateur CSV";

// A top-level window as the window system has it: the client area and the
// frame the window manager draws around it, in screen coordinates.
struct Placed {
  std::string id;
  Rect client;
  Rect frame;
  bool managed = false;  // the window manager has framed it: its place is final
};

std::optional<Placed> placed(const std::string& title) {
  static const std::regex line(R"re(^\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\S*\s+\+(-?\d+)\+(-?\d+))re");
  static const std::regex extents(R"re(= (\d+), (\d+), (\d+), (\d+))re");
  const std::string tree = output_of("xwininfo -root -tree 2>/dev/null");
  std::size_t start = 0;
  while (start < tree.size()) {
    const std::size_t end = tree.find('\n', start);
    const std::string text = tree.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? tree.size() : end + 1;
    std::smatch m;
    if (!std::regex_search(text, m, line) || m[2] != title) continue;
    Placed p;
    p.id = m[1];
    p.client = Rect{std::stof(m[5]), std::stof(m[6]), std::stof(m[3]), std::stof(m[4])};
    p.frame = p.client;
    const std::string frame = output_of("xprop -id " + p.id + " _NET_FRAME_EXTENTS 2>/dev/null");
    std::smatch e;
    if (std::regex_search(frame, e, extents)) {
      const float left = std::stof(e[1]), right = std::stof(e[2]), top = std::stof(e[3]), bottom = std::stof(e[4]);
      p.frame = Rect{p.client.left - left, p.client.top - top, p.client.width + left + right,
                     p.client.height + top + bottom};
      p.managed = true;
    }
    return p;
  }
  return std::nullopt;
}

// The window once shown, its frame where `where` says.
std::optional<Placed> wait_for(const std::string& title, const std::function<bool(const Rect&)>& where,
                               std::chrono::milliseconds limit) {
  std::optional<Placed> seen;
  wait_until(
      [&] {
        seen = placed(title);
        return seen && where(seen->frame);
      },
      limit);
  return seen && where(seen->frame) ? seen : std::nullopt;
}

bool anywhere(const Rect&) { return true; }
std::function<bool(const Rect&)> at(float x, float y) {
  return [x, y](const Rect& r) { return r.left == x && r.top == y; };
}

float right(const Rect& r) { return r.left + r.width; }
float bottom(const Rect& r) { return r.top + r.height; }
bool covers(const Rect& a, const Rect& b) {
  return a.left < right(b) && b.left < right(a) && a.top < bottom(b) && b.top < bottom(a);
}
bool on_screen(const Rect& r) { return r.left >= 0 && r.top >= 0 && right(r) <= screen_width && bottom(r) <= screen_height; }

void click(const Placed& window, Point inside) {
  const std::string x = std::to_string(static_cast<int>(window.client.left + inside.x));
  const std::string y = std::to_string(static_cast<int>(window.client.top + inside.y));
  // The pointer's move after the click gives the program one more input frame.
  run("xdotool mousemove " + x + " " + y + " click 1 mousemove_relative 1 1");
}

// Clicks until what the click does is seen: on a busy machine a click can be
// lost, and each one is given time to act before the next. The window is read
// again before each click: until the window manager has framed it, a window
// seen at its first mapping may still move, and a click from that place would
// land on its title bar.
bool click_until(const std::string& title, Point inside, const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<Placed> window;
    if (!wait_until([&] { return (window = placed(title)) && window->managed; }, state_limit)) {
      std::printf("click %d: no framed window \"%s\"\n", attempt, title.c_str());
      continue;
    }
    click(*window, inside);
    if (wait_until(done, state_limit)) return true;
    std::printf("click %d at (%g, %g) did nothing\n", attempt, inside.x, inside.y);
  }
  return false;
}

// Where a click in a window's content does what `done` sees: found by
// clicking down a headless copy of the content of the same size, at each of
// the columns xs, in a folder of its own (the content may write its files).
std::optional<Point> target_in(Size size, const std::function<void(App&, UiContext&)>& content,
                               const std::function<bool(const App&)>& done, const std::filesystem::path& scratch,
                               const std::vector<float>& xs, const std::function<void()>& prepare = {}) {
  const auto home = std::filesystem::current_path();
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  if (prepare) prepare();
  HeadlessImGui imgui(size);
  App app;
  FakeUi ui;
  auto draw = [&](std::optional<Point> pointer, bool down) {
    imgui.set_pointer(pointer, down);
    imgui.frame([&] { content(app, ui); });
  };
  std::optional<Point> found;
  draw(std::nullopt, false);
  for (float y = 0; y < size.height && !found; y += 2) {
    for (float x : xs) {
      draw(Point{x, y}, true);
      draw(Point{x, y}, false);
      if (done(app)) {
        found = Point{x, y};
        break;
      }
    }
  }
  std::filesystem::current_path(home);
  return found;
}

void in_panel(App& app, UiContext& ui, void (*content)(App&, UiContext&)) {
  apply_theme(app);
  central_panel(default_panel_frame(), [&] { content(app, ui); });
}

class WindowGeometryProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display.ok()) GTEST_SKIP() << "no Xvfb";
    for (const char* tool : {"xdotool", "xwininfo", "xprop", "openbox"})
      if (XvfbDisplay::find_program(tool).empty()) GTEST_SKIP() << "no " << tool;
    window_manager.emplace();
    ASSERT_TRUE(WindowManager::running()) << "the window manager did not start";
  }

  // The strip's "Recentrer 🚨", found on a headless strip (whose clicks on
  // the link buttons go to a port that does not exist).
  std::optional<Point> recenter_button() {
    const auto home = std::filesystem::current_path();
    const auto scratch = dir.path() / "scan-strip";
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);
    HeadlessImGui imgui(Size{900, 45});
    App app;
    app.port_name = (scratch / "no-such-port").string();
    FakeUi ui;
    auto draw = [&](std::optional<Point> pointer, bool down) {
      imgui.set_pointer(pointer, down);
      imgui.frame([&] { update_frame(app, ui, station_window_contents()); });
    };
    ::testing::internal::CaptureStderr();  // the failed connections
    draw(std::nullopt, false);
    std::optional<Point> found;
    for (float x = 896; x > 300 && !found; x -= 4) {
      draw(Point{x, 19}, true);
      draw(Point{x, 19}, false);
      if (app.windows[WindowRow::Menu].show) found = Point{x, 19};
    }
    ::testing::internal::GetCapturedStderr();
    std::filesystem::current_path(home);
    return found;
  }

  XvfbDisplay display{"1920x1080x24"};
  TempDir dir;
  std::optional<WindowManager> window_manager;
};

TEST_F(WindowGeometryProgram, FirstStartAndRecenterShowEveryWindowWhole) {
  const auto recenter = recenter_button();
  ASSERT_TRUE(recenter) << "no recenter button on the strip";

  ChildProcess program({STATION_PROGRAM}, true, (dir.path() / "stderr.txt").string());
  const auto strip = wait_for(strip_title, anywhere, start_limit);
  ASSERT_TRUE(strip) << "the strip never showed";

  // The three default windows at their default row, each moved right just
  // past the one before.
  const auto vfo = wait_for(vfo_title, at(100, 100), start_limit);
  ASSERT_TRUE(vfo);
  const auto mid = wait_for(mid_title, at(right(vfo->frame), 100), start_limit);
  ASSERT_TRUE(mid) << "the metering window is not right of the VFO window";
  const auto bands = wait_for(right_title, at(right(mid->frame), 100), start_limit);
  ASSERT_TRUE(bands) << "the bands window is not right of the metering window";
  for (const auto& w : {*vfo, *mid, *bands}) {
    EXPECT_TRUE(on_screen(w.frame));
    EXPECT_FALSE(covers(w.frame, strip->frame));
  }
  screenshot("layout-first-start.png");

  ASSERT_TRUE(click_until(strip_title, *recenter, [] { return placed(menu_title).has_value(); }));
  const std::vector<std::string> shown = {"📚 Gestionnaire des Mémoires SQL",
                                          "🎙 Lanceur d'Appel / Balise",
                                          menu_title,
                                          vfo_title,
                                          mid_title,
                                          right_title,
                                          "📈 Analyseur de Spectre & Waterfall",
                                          "⏰ Horloge Station"};
  std::vector<Placed> windows;
  const bool apart = wait_until(
      [&] {
        windows.clear();
        for (const auto& title : shown) {
          auto w = placed(title);
          if (!w) return false;
          windows.push_back(*w);
        }
        for (std::size_t i = 0; i < windows.size(); ++i) {
          if (!on_screen(windows[i].frame) || covers(windows[i].frame, strip->frame)) return false;
          for (std::size_t j = i + 1; j < windows.size(); ++j)
            if (covers(windows[i].frame, windows[j].frame)) return false;
        }
        return true;
      },
      start_limit);
  for (const auto& w : windows)
    std::printf("%s at (%g, %g) %g x %g\n", w.id.c_str(), w.frame.left, w.frame.top, w.frame.width, w.frame.height);
  ASSERT_TRUE(apart) << "after Recentrer, not every window is whole on the screen";
  screenshot("layout-recentered.png");

  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  program.wait(state_limit);
  EXPECT_EQ(program.exit_status(), 0);
  const SettingsMap settings = load_settings();
  EXPECT_EQ(settings.at("vfo_window_x"), fmt::format("{}", windows[3].frame.left));
  EXPECT_EQ(settings.at("vfo_window_y"), fmt::format("{}", windows[3].frame.top));
}

TEST_F(WindowGeometryProgram, ARestoredBackupPutsAMovedWindowBackForGood) {
  // A previous run stored its windows, the VFO window at (100, 100); the backup is taken then.
  {
    ::testing::internal::CaptureStdout();
    App previous = build_app();
    ::testing::internal::GetCapturedStdout();
    save_settings(previous);
  }
  ASSERT_TRUE(export_settings_csv("settings_backup.csv"));

  ChildProcess program({STATION_PROGRAM}, true, (dir.path() / "stderr.txt").string());
  const auto strip = wait_for(strip_title, anywhere, start_limit);
  ASSERT_TRUE(strip);
  const auto vfo = wait_for(vfo_title, at(100, 100), start_limit);
  ASSERT_TRUE(vfo) << "the VFO window is not at its stored place";

  run("xdotool windowmove " + vfo->id + " 400 380");
  const auto moved = wait_for(vfo_title, [](const Rect& r) { return r.left != 100 || r.top != 100; }, start_limit);
  ASSERT_TRUE(moved) << "the window manager did not move the window";

  // The menu, its CSV entry, then the settings group's "Importer".
  ASSERT_TRUE(click_until(strip_title, Point{70, 19}, [] { return placed(menu_title).has_value(); }));
  const auto menu = placed(menu_title);
  ASSERT_TRUE(menu);
  const Size menu_size{menu->client.width, menu->client.height};
  const auto csv_entry = target_in(
      menu_size, [](App& a, UiContext& u) { in_panel(a, u, menu_window_content); },
      [](const App& a) { return a.windows[WindowRow::Csv].show; }, dir.path() / "scan-menu", {60});
  ASSERT_TRUE(csv_entry);
  ASSERT_TRUE(click_until(menu_title, *csv_entry, [] { return placed(csv_title).has_value(); }));
  const auto csv = placed(csv_title);
  ASSERT_TRUE(csv);
  const Size csv_size{csv->client.width, csv->client.height};
  std::vector<float> columns;  // "Exporter" then "Importer" on one row: the export makes the file the import reads
  for (float x = 0; x < csv_size.width / 2; x += 4) columns.push_back(x);
  const auto importer = target_in(
      csv_size, [](App& a, UiContext& u) { in_panel(a, u, csv_window_content); },
      [](const App& a) { return a.csv_status == "Réglages importés !"; }, dir.path() / "scan-csv", columns,
      [] {
        init_db();
        (void)upsert_settings({{"af_gain", "60"}});
      });
  ASSERT_TRUE(importer);
  const bool back = click_until(csv_title, *importer, [] {
    const auto vfo = placed(vfo_title);
    return vfo && vfo->frame.left == 100 && vfo->frame.top == 100;
  });
  EXPECT_TRUE(back) << "the import left the window where it had been moved";
  screenshot("import-restored.png");

  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  program.wait(state_limit);
  EXPECT_EQ(program.exit_status(), 0);
  SettingsMap settings = load_settings();
  EXPECT_EQ(settings.at("vfo_window_x"), "100");
  EXPECT_EQ(settings.at("vfo_window_y"), "100");

  ChildProcess again({STATION_PROGRAM}, true, (dir.path() / "stderr-again.txt").string());
  EXPECT_TRUE(wait_for(vfo_title, at(100, 100), start_limit)) << "the restart did not keep the restored place";
  ASSERT_EQ(kill(again.pid(), SIGTERM), 0);
  again.wait(state_limit);
  EXPECT_EQ(again.exit_status(), 0);
}

}  // namespace
