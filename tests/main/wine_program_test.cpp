// The Windows program (the cross build's station.exe) under wine on a virtual
// display: linked on COM1 to a radio played on a pseudo-terminal, tuned from
// the VFO window and the scope, closed at its strip while transmitting; and
// its installer run silently, the installed program started from its
// shortcut, then uninstalled. The Windows stage of the test command
// (scripts/windows/test.sh) runs these with STATION_WINDOWS_BUILD naming the
// Windows build folder; without it they are skipped.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "comm/civ.hpp"
#include "comm/radio_worker.hpp"
#include "database/store.hpp"
#include "gui/app/app.hpp"
#include "gui/app/link.hpp"
#include "gui/app/link_support.hpp"
#include "gui/app/version.hpp"
#include "gui/scope/scope_window.hpp"
#include "main/linked_program.hpp"
#include "main/program_on_display.hpp"
#include "main/window_places.hpp"
#include "platform/channel.hpp"
#include "support/child_process.hpp"
#include "support/civ_frames.hpp"
#include "support/pty_pair.hpp"
#include "support/scripted_radio.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb_display.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Wine starts its own services with a program's first start in a prefix, and
// draws through software OpenGL: slow on a busy machine.
const std::chrono::milliseconds wine_start_limit = scaled(180s);
const std::chrono::milliseconds wine_state_limit = scaled(60s);

constexpr const char* strip_title = "Zorvane --Brevatt-- - V16.1.0";
constexpr const char* vfo_title = "🎛 Double VFO & Modes";
constexpr const char* scope_title = "📈 Analyseur de Spectre & Waterfall";

// The Windows build folder and the wine prefix of the Windows stage.
struct WineSide {
  fs::path build, prefix;
  std::string wine = "/usr/lib/wine/wine64", wineserver = "/usr/lib/wine/wineserver";

  // Why the runs cannot happen here; empty when they can.
  std::string missing() const {
    if (build.empty()) return "no Windows build: scripts/windows/test.sh runs this with STATION_WINDOWS_BUILD set";
    if (!fs::exists(build / "station.exe")) return "no station.exe in " + build.string();
    if (access(wine.c_str(), X_OK) != 0) return "no wine64";
    if (!fs::exists(prefix / "system.reg")) return "no wine prefix in " + prefix.string();
    if (XvfbDisplay::find_program("xdotool").empty()) return "no xdotool";
    return {};
  }

  static WineSide from_environment() {
    WineSide side;
    if (const char* b = std::getenv("STATION_WINDOWS_BUILD"); b && *b) side.build = b;
    const char* p = std::getenv("WINEPREFIX");
    side.prefix = p && *p ? fs::path(p) : side.build / "wine";
    return side;
  }

  // The environment of every wine program the tests start.
  void enter() const {
    setenv("WINEPREFIX", prefix.c_str(), 1);
    setenv("WINEARCH", "win64", 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml,winemenubuilder.exe=", 1);
  }

  // Runs a wine command to its end; its exit status, or -1.
  int run(const std::vector<std::string>& argv, std::chrono::milliseconds limit = wine_state_limit) const {
    ChildProcess child(argv, true);
    child.wait(limit);
    return child.exit_status();
  }
  // Waits until every wine process of the prefix has ended and its server with them.
  void wait_for_server_end() const { run({wineserver, "-w"}, wine_start_limit); }
  void end_everything() const { run({wineserver, "-k"}); }

  // The prefix's folder of the user wine runs as.
  fs::path user_folder() const {
    const passwd* pw = getpwuid(getuid());
    return prefix / "drive_c" / "users" / (pw ? pw->pw_name : "root");
  }
  std::string user_windows_folder() const {
    const passwd* pw = getpwuid(getuid());
    return std::string("C:\\users\\") + (pw ? pw->pw_name : "root");
  }
};

// A wine run on its own virtual display, every wine process of the prefix
// ended before the display goes.
class WineProgram : public testing::Test {
 protected:
  void SetUp() override {
    const std::string why = wine.missing();
    if (!why.empty()) GTEST_SKIP() << why;
    display.emplace();
    if (!display->ok()) GTEST_SKIP() << "no Xvfb";
    wine.enter();
    // A server left from an earlier run would draw on that run's display.
    wine.wait_for_server_end();
  }
  void TearDown() override {
    if (!display || !display->ok()) return;
    wine.end_everything();
  }

  WineSide wine = WineSide::from_environment();
  std::optional<XvfbDisplay> display;  // started only when the runs can happen
};

// The frames of the 30-command push for the state the program builds from
// settings of its own defaults, in order.
std::vector<Bytes> state_push_frames() {
  TempDir scratch;
  testing::internal::CaptureStdout();  // the start-up size correction line
  App app = build_app();
  testing::internal::GetCapturedStdout();
  auto [sender, receiver] = make_channel<RadioCommand>();
  app.link.command_sender = sender;
  push_radio_state(app);
  std::vector<Bytes> out;
  std::uint8_t filter = 1;  // the worker's filter of a DATA on, as it starts
  while (auto command = receiver.try_recv()) {
    for (const CommandFrame& f : civ_command_frames(*command, ic7300, filter)) out.push_back(f.bytes);
    if (const auto* mode = command->get_if<RadioCommand::SetMode>()) filter = mode->filter;
  }
  return out;
}

Bytes frequency_frame(std::uint64_t hz) {
  Bytes body = {0x05};
  for (std::uint8_t b : encode_bcd_frequency(hz)) body.push_back(b);
  return to_radio(body);
}

// The frames of commands (not of polls) the radio received, in order.
std::vector<Bytes> command_frames(const ScriptedRadio& radio) {
  std::vector<Bytes> out;
  for (const Bytes& f : radio.frames())
    if (f.size() <= 16 && !is_poll(body_of(f))) out.push_back(f);
  return out;
}

std::ptrdiff_t index_of(const std::vector<Bytes>& frames, const Bytes& frame, std::size_t from = 0) {
  const auto it = std::find(frames.begin() + static_cast<std::ptrdiff_t>(std::min(from, frames.size())), frames.end(),
                            frame);
  return it == frames.end() ? -1 : it - frames.begin();
}

// A failed test shows what the program wrote on its standard error stream.
class ShownOnFailure {
 public:
  explicit ShownOnFailure(fs::path file) : file_(std::move(file)) {}
  ~ShownOnFailure() {
    if (!testing::Test::HasFailure()) return;
    std::ifstream in(file_);
    std::printf("%s:\n%s\n", file_.c_str(), std::string(std::istreambuf_iterator<char>(in), {}).c_str());
  }

 private:
  fs::path file_;
};

// The named windows once the station has laid them out: their places are the
// same before and after the whole screen held still. The layout takes the
// frame sizes Windows reports once a window is shown, so it may move windows
// after their first frames.
std::optional<std::vector<XWindow>> settled_windows(const std::vector<std::string>& titles) {
  auto places = [&]() -> std::optional<std::vector<XWindow>> {
    const std::vector<XWindow> all = x_windows();
    std::vector<XWindow> out;
    for (const std::string& title : titles) {
      const auto w = std::find_if(all.begin(), all.end(), [&](const XWindow& x) { return x.name == title; });
      if (w == all.end()) return std::nullopt;
      out.push_back(*w);
    }
    return out;
  };
  auto same = [](const std::vector<XWindow>& a, const std::vector<XWindow>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const XWindow& x, const XWindow& y) {
      return x.id == y.id && x.x == y.x && x.y == y.y && x.width == y.width && x.height == y.height;
    });
  };
  std::optional<std::vector<XWindow>> settled;
  wait_until(
      [&] {
        const auto before = places();
        if (!before || !wait_until_settled({0, 0, 1 << 14, 1 << 14}, wine_state_limit)) return false;
        const auto after = places();
        if (after && same(*before, *after)) settled = after;
        return settled.has_value();
      },
      wine_start_limit);
  return settled;
}

// The strip once its first frames are past: the top bar drawn over the
// panel's plain fill, with its buttons and link text.
bool wait_for_top_bar(const XWindow& strip) {
  return wait_until(
      [&] {
        const auto bar = grab_screen({strip.x, strip.y, strip.width, 30});
        return bar && !bar->one_colour();
      },
      wine_start_limit);
}

Size inner_size(const XWindow& w) { return Size{static_cast<float>(w.width), static_cast<float>(w.height)}; }

// Wine's COM1, for the programs started after it, is the given device: named
// in the prefix's port list, which its device manager maps at its start.
class ComPort {
 public:
  ComPort(const WineSide& wine, const std::string& device) : wine_(wine) {
    ok_ = wine_.run({wine_.wine, "reg", "add", key, "/v", "COM1", "/d", device, "/f"}) == 0;
    wine_.wait_for_server_end();
  }
  ~ComPort() {
    wine_.run({wine_.wine, "reg", "delete", key, "/v", "COM1", "/f"});
    wine_.wait_for_server_end();
  }
  bool ok() const { return ok_; }

 private:
  static constexpr const char* key = "HKLM\\Software\\Wine\\Ports";
  const WineSide& wine_;
  bool ok_ = false;
};

TEST_F(WineProgram, LinksOnCom1TunesFromTheVfoAndTheScopeAndSavesItsSettingsAtTheStripClose) {
  TempDir dir;  // the program's working folder
  PtyPair pty;
  ScriptedRadio radio(pty.master_fd(), [reading = from_radio({0x15, 0x02, 0x10})](const Bytes& frame) {
    const Bytes body = body_of(frame);
    return body == Bytes{0x15, 0x01} || body == Bytes{0x15, 0x02} ? reading : Bytes{};
  });
  const std::vector<Bytes> push = state_push_frames();
  ASSERT_EQ(push.size(), 32u) << "30 commands, two of them two frames";
  const auto connect_at = connect_button();
  ASSERT_TRUE(connect_at);
  ComPort com1(wine, pty.port_name);
  ASSERT_TRUE(com1.ok()) << "COM1 not mapped";

  init_db();
  ASSERT_TRUE(upsert_settings({{"port_name", "COM1"}, {"baud_rate", "115200"}, {"scope_show_window", "1"}}));
  ChildProcess program({wine.wine, (wine.build / "station.exe").string()}, true, (dir.path() / "stderr.txt").string());
  const ShownOnFailure program_errors(dir.path() / "stderr.txt");

  for (const char* title : {strip_title, vfo_title, scope_title})
    ASSERT_TRUE(wait_for_drawn_window(title, wine_start_limit)) << title << " was never drawn";
  const auto placed = settled_windows({strip_title, vfo_title, scope_title});
  ASSERT_TRUE(placed) << "the windows never came to rest";
  const XWindow &strip = (*placed)[0], &vfo = (*placed)[1], &scope = (*placed)[2];
  // X shows the client area; the outer corner at (0, 0) puts it inside the
  // frame Windows counts around it (no window manager draws one here).
  EXPECT_EQ(strip.width, 900);
  EXPECT_EQ(strip.height, 45);
  EXPECT_GT(strip.x, 0);
  EXPECT_LE(strip.x, 16);
  EXPECT_GT(strip.y, strip.x);
  EXPECT_LE(strip.y, 48);
  ASSERT_TRUE(wait_for_top_bar(strip)) << "no top bar on the strip";
  screenshot("wine-start.png");

  // The first answer of the radio brings the whole state to it.
  click(strip.x + static_cast<int>(connect_at->x), strip.y + static_cast<int>(connect_at->y));
  ASSERT_TRUE(radio.wait_until([&] { return command_frames(radio).size() >= push.size(); }, wine_state_limit))
      << "the program never linked";
  const std::vector<Bytes> after_link = command_frames(radio);
  EXPECT_EQ(std::vector<Bytes>(after_link.begin(), after_link.begin() + static_cast<std::ptrdiff_t>(push.size())),
            push);

  // A wheel notch away from the operator over the VFO panel: one step up.
  const VfoPlaces vfo_at = vfo_places(inner_size(vfo));
  const std::uint64_t wheeled = 14'074'000 + 10;  // the default step
  // The pointer over the panel first. Xvfb puts the pointer back in the
  // middle of the screen once the last client that moved it has gone, so
  // one stays connected meanwhile.
  const int wheel_x = vfo.x + static_cast<int>(vfo_at.knob.GetCenter().x);
  const int wheel_y = vfo.y + static_cast<int>(vfo_at.knob.GetCenter().y);
  ChildProcess pointer_held({"xdotool", "mousemove", std::to_string(wheel_x), std::to_string(wheel_y), "sleep", "600"},
                            false);
  ASSERT_TRUE(wait_until([&] { return pointer_position() == std::pair{wheel_x, wheel_y}; }))
      << "the pointer did not come over the VFO panel";
  run("xdotool click 4");
  EXPECT_TRUE(radio.wait_until([&] { return has_frame(radio, frequency_frame(wheeled)); }, wine_state_limit))
      << "the wheel did not tune";
  pointer_held.stop();

  // A click at three quarters of the spectrum: the frequency under that pixel.
  const ScopePlaces scope_at = scope_places(inner_size(scope));
  const ImRect& sp = scope_at.spectrum;
  const int click_x = static_cast<int>(sp.Min.x + 0.75f * sp.GetWidth());
  const std::uint64_t clicked = tuned_frequency(wheeled, 50'000, (static_cast<float>(click_x) - sp.Min.x) / sp.GetWidth());
  click(scope.x + click_x, scope.y + static_cast<int>(sp.GetCenter().y));
  EXPECT_TRUE(radio.wait_until([&] { return has_frame(radio, frequency_frame(clicked)); }, wine_state_limit))
      << "no frequency frame for " << clicked;
  screenshot("wine-tuned.png");

  // Keyed from the VFO window's transmit button, then the strip closed.
  const Bytes transmit = to_radio({0x1C, 0x00, 0x01}), receive = to_radio({0x1C, 0x00, 0x00});
  click(vfo.x + static_cast<int>(vfo_at.transmit.GetCenter().x), vfo.y + static_cast<int>(vfo_at.transmit.GetCenter().y));
  ASSERT_TRUE(radio.wait_until([&] { return index_of(command_frames(radio), transmit, push.size()) >= 0; },
                               wine_state_limit))
      << "the transmit button did not key";
  screenshot("wine-keyed.png");
  const auto keyed_at = static_cast<std::size_t>(index_of(command_frames(radio), transmit, push.size()));
  ASSERT_TRUE(ask_to_close(strip.id));
  program.wait(wine_state_limit);
  EXPECT_EQ(program.exit_status(), 0);
  EXPECT_GE(index_of(command_frames(radio), receive, keyed_at + 1), 0) << "not returned to receive at the close";

  const SettingsMap settings = load_settings();
  EXPECT_EQ(settings.size(), 202u);
  EXPECT_EQ(settings.at("port_name"), "COM1");
  EXPECT_EQ(settings.at("frequency"), std::to_string(clicked));
  EXPECT_EQ(settings.at("frequency_a"), std::to_string(clicked));
  EXPECT_EQ(settings.at("scope_show_window"), "1");
  EXPECT_TRUE(fs::exists(dir.path() / "info.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "waterfall_history.bin"));
}

// The number of rows of the settings table of the database at `path`; -1 when
// it cannot be read.
int settings_rows(const fs::path& path) {
  sqlite3* db = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM settings", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      rows = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return rows;
}

TEST_F(WineProgram, InstallerPutsTheProgramUnderProgramFilesStartsItInTheUsersFolderAndUninstalls) {
  const fs::path setup = wine.build / ("setup_zorvane_v" + app_version() + ".exe");
  ASSERT_TRUE(fs::exists(setup)) << setup << ": the installer bears the name the update check offers";
  const fs::path installed = wine.prefix / "drive_c" / "Program Files" / "Zorvane";
  const fs::path working = wine.user_folder() / "AppData" / "Local" / "Zorvane";
  const std::string shortcut_folder = "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Zorvane";
  const fs::path shortcut = wine.user_folder() / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" /
                            "Programs" / "Zorvane" / "Zorvane.lnk";
  std::error_code ec;
  fs::remove_all(working, ec);  // what an earlier run may have left

  ASSERT_EQ(wine.run({wine.wine, setup.string(), "/S"}, wine_start_limit), 0);
  for (const fs::path& file : {installed / "station.exe", installed / "SDL2.dll", installed / "sqlite3.dll",
                               installed / "fonts" / "DejaVuSans.ttf", installed / "fonts" / "NotoColorEmoji.ttf",
                               installed / "uninstall.exe", shortcut})
    EXPECT_TRUE(fs::exists(file)) << file;
  ASSERT_TRUE(fs::is_directory(working));
  EXPECT_TRUE(fs::is_empty(working));

  // Started as the Start menu starts it: the program works in the shortcut's folder.
  ChildProcess start({wine.wine, "start", wine.user_windows_folder() + "\\" + shortcut_folder + "\\Zorvane.lnk"}, true);
  const auto strip = wait_for_drawn_window(strip_title, wine_start_limit);
  ASSERT_TRUE(strip) << "the installed program's strip was never drawn";
  ASSERT_TRUE(wait_for_top_bar(*strip)) << "no top bar on the strip";
  screenshot("wine-installed.png");
  EXPECT_TRUE(wait_until([&] { return fs::exists(working / "memories.db") && fs::exists(working / "info.txt"); },
                         wine_state_limit))
      << "no database in " << working;
  ASSERT_TRUE(ask_to_close(strip->id));
  EXPECT_TRUE(wait_until([&] { return settings_rows(working / "memories.db") == 202; }, wine_state_limit))
      << "the settings were not saved at the strip's close";
  wine.wait_for_server_end();
  EXPECT_FALSE(fs::exists(installed / "memories.db")) << "nothing written under Program Files";

  // The uninstaller goes on from a copy of itself: wait for what it removes.
  ASSERT_EQ(wine.run({wine.wine, "C:\\Program Files\\Zorvane\\uninstall.exe", "/S"}, wine_start_limit), 0);
  EXPECT_TRUE(wait_until([&] { return !fs::exists(installed) && !fs::exists(shortcut.parent_path()); },
                         wine_state_limit))
      << "installed files left";
  wine.wait_for_server_end();
  // The operator's database stays.
  EXPECT_EQ(settings_rows(working / "memories.db"), 202);
  fs::remove_all(working, ec);
}

}  // namespace
