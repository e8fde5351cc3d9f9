// The built program on a virtual display with the scope window shown,
// against a radio played on a pseudo-terminal that streams scope lines at the
// pace of a 115 200 baud line: the waterfall fills with rows, a click on the
// spectrum sends the frequency under the pointer, and the exit keeps the rows.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/civ.hpp"
#include "database/store.hpp"
#include "gui/app/app.hpp"
#include "gui/app/strip_contents.hpp"
#include "gui/app/window_contents.hpp"
#include "gui/scope/scope_window.hpp"
#include "gui/view/widgets.hpp"
#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/panels.hpp"
#include "support/child_process.hpp"
#include "support/fake_ui.hpp"
#include "support/pty_pair.hpp"
#include "support/scripted_radio.hpp"
#include "support/temp_dir.hpp"
#include "support/x_windows.hpp"
#include "support/xvfb_display.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* scope_title = "📈 Analyseur de Spectre & Waterfall";
constexpr std::uint8_t stream_level = 105;  // the rainbow palette's (0, 200, 164) at the default threshold

std::optional<XWindow> wait_for_window(const std::string& name, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    for (const XWindow& w : x_windows())
      if (w.name == name) return w;
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

int run(const std::string& command) { return std::system(command.c_str()); }

void click_at(int x, int y) {
  run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  std::this_thread::sleep_for(300ms);
}

void screenshot(const std::string& name) {
  const char* dir = std::getenv("STATION_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  const std::string path = std::string(dir) + "/" + name;
  run("import -window root '" + path + "' 2>/dev/null");
  std::printf("screenshot: %s\n", path.c_str());
}

// The screen as RGB bytes.
struct Screen {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgba at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2], 255};
  }
};

std::optional<Screen> grab_screen(const std::filesystem::path& path) {
  if (run("import -window root -depth 8 'ppm:" + path.string() + "' 2>/dev/null") != 0) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Screen s;
  int max = 0;
  in >> magic >> s.width >> s.height >> max;
  if (magic != "P6" || max != 255) return std::nullopt;
  in.get();
  s.rgb.resize(static_cast<std::size_t>(s.width) * s.height * 3);
  in.read(reinterpret_cast<char*>(s.rgb.data()), static_cast<std::streamsize>(s.rgb.size()));
  if (!in) return std::nullopt;
  return s;
}

bool near(const Rgba& a, const Rgba& b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string text_of(const Rgba& c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// Where the spectrum and the waterfall lie in a scope window of this inner
// size: the same content drawn headless with the same fonts and style.
struct ScopePlaces {
  ImRect spectrum, waterfall;
};
ScopePlaces scope_places(Size inner) {
  HeadlessImGui imgui(inner);
  App app;
  reset_waterfall_picture(app.waterfall);
  FakeUi ui;
  ClickTargets targets;
  for (int i = 0; i < 3; ++i)
    imgui.frame([&] {
      apply_theme(app);
      central_panel(default_panel_frame(), [&] { scope_window_content(app, ui); });
    });
  return {*targets.find("spectrum"), *targets.find("waterfall")};
}

// One IC-7300 sweep as the radio sends it: piece 01 (no levels), then pieces
// 02 to 11 (in BCD) of 50 levels, the last of 25.
std::vector<Bytes> sweep_frames(std::uint8_t level) {
  std::vector<Bytes> frames = {from_radio({0x27, 0x00, 0x00, 0x01, 0x11})};
  const std::uint8_t pieces[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x11};
  for (std::uint8_t piece : pieces) {
    Bytes body = {0x27, 0x00, 0x00, piece, 0x11};
    body.insert(body.end(), piece == 0x11 ? 25 : 50, level);
    frames.push_back(from_radio(body));
  }
  return frames;
}

// Writes sweeps no faster than a 115 200 baud line carries them (10 bits a byte).
class ScopeStream {
 public:
  ScopeStream(ScriptedRadio& radio, int lines) : radio_(radio), limit_(lines) {
    thread_ = std::thread([this] { loop(); });
  }
  ~ScopeStream() { stop(); }
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  int lines() const { return lines_.load(); }

 private:
  void loop() {
    const auto start = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    const auto frames = sweep_frames(stream_level);
    while (running_ && (limit_ < 0 || lines_ < limit_)) {
      for (const Bytes& f : frames) {
        radio_.send(f);
        bytes += f.size();
      }
      ++lines_;
      std::this_thread::sleep_until(start + std::chrono::microseconds(bytes * 1'000'000 / 11'520));
    }
  }
  ScriptedRadio& radio_;
  int limit_;
  std::atomic<int> lines_{0};
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// A radio that answers the receive meter polls, so the link counts it as heard.
ScriptedRadio::Script answering_meters() {
  return [](const Bytes& frame) {
    const Bytes body = body_of(frame);
    return body == Bytes{0x15, 0x02} ? from_radio({0x15, 0x02, 0x00, 0x50}) : Bytes{};
  };
}

Bytes frequency_frame(std::uint64_t hz) {
  Bytes body = {0x05};
  for (std::uint8_t b : encode_bcd_frequency(hz)) body.push_back(b);
  return to_radio(body);
}

bool saw(const ScriptedRadio& radio, const Bytes& frame) {
  for (const Bytes& f : radio.frames())
    if (f == frame) return true;
  return false;
}

// CPU seconds the process used so far (user and system).
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The program started in an empty folder whose settings show the scope window
// alone and name the pseudo-terminal as the radio's port, then linked to the
// scripted radio with the strip's connect button.
class ScopeProgram : public testing::Test {
 protected:
  void SetUp() override {
    if (!display.ok()) GTEST_SKIP() << "no Xvfb";
    for (const char* tool : {"xdotool", "import"})
      if (XvfbDisplay::find_program(tool).empty()) GTEST_SKIP() << "no " << tool;
    (void)init_db();
    ASSERT_TRUE(upsert_settings({{"port_name", pty.port_name},
                                 {"scope_show_window", "1"},
                                 {"show_vfo_window", "0"},
                                 {"show_mid_window", "0"},
                                 {"show_right_window", "0"}}));
    program.emplace(std::vector<std::string>{STATION_PROGRAM}, true, (dir.path() / "stderr.txt").string());
    scope = wait_for_window(scope_title);
    ASSERT_TRUE(scope) << "the scope window never showed";
    ASSERT_TRUE(wait_for_window("Zorvane --Brevatt-- - V16.1.0"));
    std::this_thread::sleep_for(500ms);

    click_at(900 - 30, 22);  // the link button sits at the strip's right edge
    // The first contact pushes the whole state, the frequency first.
    ASSERT_TRUE(radio.wait_until([&] { return saw(radio, frequency_frame(14'074'000)); }, 10s))
        << "the program did not link to the radio";
  }
  void TearDown() override {
    if (program && program->pid() > 0) {
      kill(program->pid(), SIGTERM);
      program->wait(10s);
    }
  }

  XvfbDisplay display;
  TempDir dir;
  PtyPair pty;
  ScriptedRadio radio{pty.master_fd(), answering_meters()};
  std::optional<ChildProcess> program;
  std::optional<XWindow> scope;
};

TEST_F(ScopeProgram, WaterfallShowsStreamedRowsAndASpectrumClickTunesTheRadio) {
  constexpr int lines = 30;
  {
    ScopeStream stream(radio, lines);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (stream.lines() < lines && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(stream.lines(), lines);
  }
  run("xdotool mousemove 1 500");  // an input frame, the pointer away from the pictures
  std::this_thread::sleep_for(800ms);
  screenshot("scope-streaming.png");

  const ScopePlaces places = scope_places(Size{static_cast<float>(scope->width), static_cast<float>(scope->height)});
  const auto screen = grab_screen(dir.path() / "screen.ppm");
  ASSERT_TRUE(screen);
  const ImRect& wf = places.waterfall;
  const int x = scope->x + static_cast<int>(wf.Min.x + 0.2f * wf.GetWidth());
  const Rgba row_colour = screen->at(x, scope->y + static_cast<int>(wf.Min.y + 0.1f * wf.GetHeight()));
  const Rgba below_rows = screen->at(x, scope->y + static_cast<int>(wf.Min.y + 0.9f * wf.GetHeight()));
  EXPECT_TRUE(near(row_colour, {0, 200, 164, 255})) << text_of(row_colour) << ": the newest rows, at the top";
  EXPECT_TRUE(near(below_rows, {0, 0, 0, 255})) << text_of(below_rows) << ": 30 of 100 rows, the rest black";

  // A click at three quarters of the spectrum: the frequency under that pixel.
  const ImRect& sp = places.spectrum;
  const int click_x = static_cast<int>(sp.Min.x + 0.75f * sp.GetWidth());
  const std::uint64_t expected =
      tuned_frequency(14'074'000, 50'000, (static_cast<float>(click_x) - sp.Min.x) / sp.GetWidth());
  EXPECT_NEAR(static_cast<double>(expected), 14'086'500.0, 100.0);
  click_at(scope->x + click_x, scope->y + static_cast<int>(sp.GetCenter().y));
  EXPECT_TRUE(radio.wait_until([&] { return saw(radio, frequency_frame(expected)); }, 5s))
      << "no frequency frame for " << expected;
  screenshot("scope-tuned.png");

  ASSERT_EQ(kill(program->pid(), SIGTERM), 0);
  program->wait(10s);
  EXPECT_EQ(program->exit_status(), 0);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "waterfall_history.bin"), static_cast<std::uintmax_t>(lines) * 475)
      << "every streamed row kept at exit";
  const SettingsMap settings = load_settings();
  EXPECT_EQ(settings.at("scope_waterfall_width"), "475");
}

// The program's CPU while the radio streams at the line's full pace, against
// the same run linked but quiet. A measurement, not a check: it runs only when
// STATION_MEASURE_SCOPE_CPU is set, and prints its figures.
class ScopeProgramCpu : public ScopeProgram {
 protected:
  void SetUp() override {
    if (!std::getenv("STATION_MEASURE_SCOPE_CPU")) GTEST_SKIP() << "set STATION_MEASURE_SCOPE_CPU to measure";
    ScopeProgram::SetUp();
  }
};

TEST_F(ScopeProgramCpu, WhileStreamingAgainstQuiet) {
  constexpr auto phase = 15s;
  run("xdotool mousemove 1 500");
  std::this_thread::sleep_for(2s);

  const pid_t pid = program->pid();
  double before = cpu_seconds(pid);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(phase);
  const double quiet = (cpu_seconds(pid) - before) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  ScopeStream stream(radio, -1);
  std::this_thread::sleep_for(1s);
  const int first_line = stream.lines();
  before = cpu_seconds(pid);
  start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(phase);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double streaming = (cpu_seconds(pid) - before) / seconds;
  const double rate = (stream.lines() - first_line) / seconds;
  stream.stop();
  screenshot("scope-cpu.png");

  std::printf("scope CPU: quiet %.1f %% of one core, streaming %.1f %% at %.1f lines/s\n", quiet * 100,
              streaming * 100, rate);
  EXPECT_GT(rate, 15.0);
}

}  // namespace
