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
#include "gui/scope/scope_window.hpp"
#include "gui/widgets/theme.hpp"
#include "gui/view/window_contents.hpp"
#include "main/window_binding.hpp"
#include "gui/scope/scope_window.hpp"
#include "gui/widgets/widgets.hpp"
#include "main/program_on_display.hpp"
#include "main/window_places.hpp"
#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/panels.hpp"
#include "support/child_process.hpp"
#include "support/fake_ui.hpp"
#include "support/pty_pair.hpp"
#include "support/scripted_radio.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb_display.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* scope_title = "📈 Analyseur de Spectre & Waterfall";
constexpr std::uint8_t stream_level = 105;  // the rainbow palette's (0, 200, 164) at the default threshold

bool near(std::uint32_t pixel, const Rgba& b, int tolerance = 3) {
  const int r = static_cast<int>(pixel >> 16 & 0xFF), g = static_cast<int>(pixel >> 8 & 0xFF),
            bl = static_cast<int>(pixel & 0xFF);
  return std::abs(r - b.r) <= tolerance && std::abs(g - b.g) <= tolerance && std::abs(bl - b.b) <= tolerance;
}

std::string text_of(std::uint32_t pixel) {
  return std::to_string(pixel >> 16 & 0xFF) + "," + std::to_string(pixel >> 8 & 0xFF) + "," +
         std::to_string(pixel & 0xFF);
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
    if (XvfbDisplay::find_program("xdotool").empty()) GTEST_SKIP() << "no xdotool";
    (void)init_db();
    ASSERT_TRUE(upsert_settings({{"port_name", pty.port_name},
                                 {"scope_show_window", "1"},
                                 {"show_vfo_window", "0"},
                                 {"show_mid_window", "0"},
                                 {"show_right_window", "0"}}));
    program.emplace(std::vector<std::string>{STATION_PROGRAM}, true, (dir.path() / "stderr.txt").string());
    scope = wait_for_drawn_window(scope_title);
    ASSERT_TRUE(scope) << "the scope window was never drawn";
    ASSERT_TRUE(wait_for_drawn_window("Zorvane --Brevatt-- - V16.1.0"));

    click(900 - 30, 22);  // the link button sits at the strip's right edge
    // The first contact pushes the whole state, the frequency first.
    ASSERT_TRUE(radio.wait_until([&] { return saw(radio, frequency_frame(14'074'000)); }, state_limit))
        << "the program did not link to the radio";
  }
  void TearDown() override {
    if (program && program->pid() > 0) {
      kill(program->pid(), SIGTERM);
      program->wait(start_limit);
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
    ASSERT_TRUE(wait_until([&] { return stream.lines() == lines; })) << stream.lines() << " lines sent";
  }
  move_pointer(1, 500);  // away from the pictures, which show where the pointer is

  // The waterfall once the program drew the rows: the newest at the top, and
  // 30 of 100 rows, the rest black.
  const ScopePlaces places = scope_places(Size{static_cast<float>(scope->width), static_cast<float>(scope->height)});
  const ImRect& wf = places.waterfall;
  const int x = static_cast<int>(wf.Min.x + 0.2f * wf.GetWidth());
  const int row_y = static_cast<int>(wf.Min.y + 0.1f * wf.GetHeight());
  const int below_y = static_cast<int>(wf.Min.y + 0.9f * wf.GetHeight());
  std::uint32_t row_colour = 0, below_rows = 0;
  EXPECT_TRUE(wait_until([&] {
    const auto window = grab_screen(region_of(*scope));
    if (!window) return false;
    row_colour = window->at(x, row_y);
    below_rows = window->at(x, below_y);
    return near(row_colour, {0, 200, 164, 255}) && near(below_rows, {0, 0, 0, 255});
  })) << "newest row " << text_of(row_colour) << ", below the rows " << text_of(below_rows);
  screenshot("scope-streaming.png");

  // A click at three quarters of the spectrum: the frequency under that pixel.
  const ImRect& sp = places.spectrum;
  const int click_x = static_cast<int>(sp.Min.x + 0.75f * sp.GetWidth());
  const std::uint64_t expected =
      tuned_frequency(14'074'000, 50'000, (static_cast<float>(click_x) - sp.Min.x) / sp.GetWidth());
  EXPECT_NEAR(static_cast<double>(expected), 14'086'500.0, 100.0);
  click(scope->x + click_x, scope->y + static_cast<int>(sp.GetCenter().y));
  EXPECT_TRUE(radio.wait_until([&] { return saw(radio, frequency_frame(expected)); }, state_limit))
      << "no frequency frame for " << expected;
  screenshot("scope-tuned.png");

  ASSERT_EQ(kill(program->pid(), SIGTERM), 0);
  program->wait(start_limit);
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
