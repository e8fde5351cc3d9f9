// The built program ended by SIGTERM while its audio bridges start and stop,
// on the JACK dummy server. The receive monitor is on and its capture device
// is one that is not there (an unplugged codec), so the frame tries to start
// it again at every frame while receiving; the radio answers its transmit
// state polls with receive, or, every other run, with receive and transmit in
// turn, in DATA, so that the transmit injection starts and stops on the
// server's device. Each run sends SIGTERM at another point of that cycle: the
// program must end normally with every setting saved, and print none of the
// sound libraries' own lines.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "database/store.hpp"
#include "gui/app/settings_keys.hpp"
#include "main/linked_program.hpp"
#include "main/program_on_display.hpp"
#include "support/deadline.hpp"
#include "support/jack_server.hpp"
#include "support/xvfb_display.hpp"

namespace {

// A run takes some seconds, several times that in the sanitizer builds.
constexpr int sigterm_runs = build_slowness > 1 ? 4 : 20;

std::size_t count(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (auto p = text.find(line); p != std::string::npos; p = text.find(line, p + line.size())) ++n;
  return n;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Meter polls answered, as the link wants; the transmit state receive, or
// receive, then transmit, and so on, one poll each.
ScriptedRadio::Script radio_script(std::shared_ptr<std::atomic<int>> answers, bool flipping) {
  return [answers, flipping, reading = from_radio({0x15, 0x02, 0x10})](const Bytes& frame) {
    const Bytes body = body_of(frame);
    if (body == Bytes{0x15, 0x01} || body == Bytes{0x15, 0x02}) return reading;
    if (body != Bytes{0x1C, 0x00}) return Bytes{};
    const int n = (*answers)++;
    return from_radio({0x1C, 0x00, static_cast<std::uint8_t>(flipping && n % 2)});
  };
}

}  // namespace

TEST(SoundExitProgram, SigtermWhileBridgesStartAndStopEndsNormallyWithEverySettingSaved) {
  XvfbDisplay display;
  if (!display.ok()) GTEST_SKIP() << "no Xvfb";
  if (XvfbDisplay::find_program("xdotool").empty()) GTEST_SKIP() << "no xdotool";
  SKIP_WITHOUT_JACK();  // and the program finds the server through the environment
  std::size_t failed_starts = 0, starts = 0, stops = 0;
  for (int run = 0; run < sigterm_runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    LinkedProgram linked;
    init_db();
    ASSERT_TRUE(upsert_settings({{"rx_audio_monitor", "1"},
                                 {"audio_input_device", "Carte absente (USB)"},
                                 {"is_data_mode", "1"},
                                 {"is_data_mode_a", "1"}}));
    auto answers = std::make_shared<std::atomic<int>>(0);
    linked.radio.set_script(radio_script(answers, run % 2 == 1));
    ASSERT_EQ(linked.start(), "");
    ASSERT_TRUE(wait_for_drawn_window("Zorvane --Brevatt-- - V16.1.0"))
        << file_text(linked.dir.path() / "stderr.txt").substr(0, 400);
    ASSERT_TRUE(wait_for_drawn_window("🎛 Double VFO & Modes"));  // the start is over
    click(static_cast<int>(linked.connect_at->x), static_cast<int>(linked.connect_at->y));
    ASSERT_TRUE(linked.radio.wait_until([](const std::vector<Bytes>& f) { return !f.empty(); }, state_limit))
        << "the click did not connect";
    const int answered = 2 + run % 7;
    ASSERT_TRUE(wait_until([&] { return answers->load() >= answered; }, start_limit))
        << "the program never polled the transmit state";

    ASSERT_EQ(kill(linked.program->pid(), SIGTERM), 0);
    const std::string out = linked.program->wait(start_limit);
    EXPECT_EQ(linked.program->exit_status(), 0) << "not a normal end (an abort reads -1)";
    EXPECT_EQ(load_settings().size(), settings_key_count);
    const std::string err = file_text(linked.dir.path() / "stderr.txt");
    for (const char* chatter : {"ALSA lib", "Cannot connect to server", "jack server is not running", "JackShm"})
      EXPECT_EQ(err.find(chatter), std::string::npos) << err.substr(0, 400);
    failed_starts +=
        count(err, "Échec de l'activation du retour d'écoute RX : Périphérique de réception audio RX introuvable\n");
    starts += count(out, "Pont audio d'émission TX activé (Micro PC -> Icom TX USB)\n");
    stops += count(out, "Pont audio d'émission TX désactivé\n");
  }
  // What the runs were about did happen.
  EXPECT_GT(failed_starts, 0u);
  EXPECT_GT(starts, 0u);
  EXPECT_GT(stops, 0u);
}
