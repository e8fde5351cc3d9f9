// The beacon loop end to end: the real radio worker writes the keying to a
// radio played on a pseudo-terminal while the slot's MP3 plays on the JACK
// dummy device. The loop's own time is driven; the worker and the sound run
// in real time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gui/app/keyer.hpp"
#include "gui/app/link.hpp"
#include "gui/app/link_support.hpp"
#include "platform/audio_devices.hpp"
#include "support/jack_server.hpp"
#include "support/pty_pair.hpp"
#include "support/temp_dir.hpp"
#include "support/test_audio_files.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// The keying frames among what the radio saw.
std::vector<std::string> keying(const ScriptedRadio& radio) {
  std::vector<std::string> out;
  for (const Bytes& b : command_bodies(radio)) {
    if (b.size() == 3 && b[0] == 0x1C && b[1] == 0x00) out.push_back(b[2] ? "PTT on" : "PTT off");
    if (b.size() == 4 && b[0] == 0x1A && b[1] == 0x06) out.push_back(b[2] ? "DATA on" : "DATA off");
  }
  return out;
}

TEST(KeyerWithRadio, KeyingReachesTheRadioInOrderWhileTheFilePlays) {
  SKIP_WITHOUT_JACK();
  TempDir dir;
  write_tone_mp3("appel.mp3", 1.0);
  PtyPair pty;
  // The transmit meters are answered too: a transmit phase may last longer than
  // the link watchdog on a loaded machine, and the worker polls them while keyed.
  ScriptedRadio radio{pty.master_fd(), [reply = from_radio({0x15, 0x02, 0x45})](const Bytes& frame) {
                        const Bytes body = body_of(frame);
                        return body.size() == 2 && body[0] == 0x15 ? reply : Bytes{};
                      }};
  App app;
  app.port_name = pty.port_name;
  app.baud_rate = 115200;
  LinkContext link;
  link.repaint = std::make_shared<RecordingRepaint>();
  ASSERT_TRUE(connect_radio(app, link));
  for (int i = 0; i < 1000 && !app.link.synced; ++i) {
    run_link_steps(app, link, system_clock().now());
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(app.link.synced);
  ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).size() >= 32; }, 5s));
  const std::size_t before = keying(radio).size();  // the state push's own DATA frames

  app.keyer.keyer_slots[0].mp3_path = "appel.mp3";
  app.keyer.keyer_slots[0].duration = 5.0f;
  app.keyer.keyer_slots[0].interval = 10.0f;
  app.keyer.keyer_chosen_device = "system (JACK Audio Connection Kit)";
  RecordingRepaint repaint;
  FakeClock clock;
  start_keyer(app);
  keyer_tick(app, repaint, system_keyer_sound(), clock.now());
  ASSERT_TRUE(app.keyer.keyer_player);
  EXPECT_EQ(app.keyer.keyer_warning, std::nullopt);
  // A fifth of a second of sound through the device's real clock.
  for (int i = 0; i < 500 && app.keyer.keyer_player->player->played_frames() < 9600; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(app.keyer.keyer_player->player->played_frames(), 9600u);

  for (ClockDuration step : {ClockDuration(5s), ClockDuration(10s), ClockDuration(5s)}) {
    clock.advance(step);
    keyer_tick(app, repaint, system_keyer_sound(), clock.now());
  }
  stop_keyer(app, clock.now());
  ASSERT_TRUE(radio.wait_until([&] { return keying(radio).size() >= before + 8; }, 5s));
  const auto seen = keying(radio);
  EXPECT_THAT(std::vector<std::string>(seen.begin() + before, seen.end()),
              ElementsAre("DATA on", "PTT on", "PTT off", "DATA on", "PTT on", "PTT off", "PTT off", "DATA off"));
  disconnect_radio(app);
}

// Each transmit phase looks its device up and opens its stream on the
// PortAudio started once before: on the chosen device and through the
// automatic choice, from the start and from listening, none starts it again.
TEST(KeyerWithSound, TransmitPhasesOpenTheirStreamsWithoutStartingPortAudio) {
  SKIP_WITHOUT_JACK();
  TempDir dir;
  write_tone_mp3("appel.mp3", 1.0);
  App app;
  app.keyer.keyer_slots[0].mp3_path = "appel.mp3";
  refresh_routing_status(app, system_keyer_sound());  // as the construction does: PortAudio up
  const auto starts = audio_library_starts();
  RecordingRepaint repaint;
  FakeClock clock;
  for (const char* chosen : {"system (JACK Audio Connection Kit)", "Sélection automatique"}) {
    app.keyer.keyer_chosen_device = chosen;
    start_keyer(app);
    for (int phase = 0; phase < 3; ++phase) {
      keyer_tick(app, repaint, system_keyer_sound(), clock.now());  // transmitting
      ASSERT_TRUE(app.keyer.keyer_player) << chosen << ": " << app.keyer.keyer_warning.value_or("");
      clock.advance(5s);
      keyer_tick(app, repaint, system_keyer_sound(), clock.now());  // listening
      clock.advance(10s);
    }
    stop_keyer(app, clock.now());
  }
  EXPECT_EQ(audio_library_starts(), starts);
}

}  // namespace
