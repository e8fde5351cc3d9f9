// The sound layer on PortAudio's Windows hosts (MME and WASAPI): the devices
// listed and a stream each way run on the system's default devices. Under
// wine the Windows stage (scripts/windows/test.sh) gives wine a device of
// ALSA's null plugin and sets STATION_TEST_WINDOWS_SOUND; without it these
// are skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <span>
#include <string>
#include <thread>

#include "platform/audio_devices.hpp"

namespace {

using namespace std::chrono_literals;

// Polls every 10 ms until the counter reaches at_least, and returns false once 60 seconds have
// passed. Stream callbacks on other threads raise the counter in the meantime.
bool wait_for(const std::atomic<int>& count, int at_least) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (count.load() < at_least) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class WindowsSound : public testing::Test {
 protected:
  // Skipping in SetUp ends the test before its body runs.
  void SetUp() override {
    if (!std::getenv("STATION_TEST_WINDOWS_SOUND"))
      GTEST_SKIP() << "no sound devices: set STATION_TEST_WINDOWS_SOUND where the system has some";
  }
};

TEST_F(WindowsSound, ListsDevicesOfTheWindowsHostsBothWays) {
  for (const AudioDirection direction : {AudioDirection::Input, AudioDirection::Output}) {
    // The result carries an error text on failure, or else the devices listed for that direction.
    const auto devices = list_audio_devices(direction);
    ASSERT_TRUE(devices) << devices.error();
    ASSERT_FALSE(devices->empty());
    for (const AudioDevice& d : *devices) {
      ASSERT_TRUE(d.name) << d.index;
      ASSERT_TRUE(d.description && d.description->driver) << *d.name;
      // driver holds the PortAudio host name, which must be one of the two Windows hosts.
      const std::string& host = *d.description->driver;
      EXPECT_TRUE(host == "MME" || host == "Windows WASAPI") << *d.name << ": " << host;
      // A device listed for a direction must have at least one channel in that direction.
      EXPECT_GT(direction == AudioDirection::Input ? d.max_input_channels : d.max_output_channels, 0) << *d.name;
    }
    EXPECT_TRUE(default_audio_device(direction));
  }
  // PortAudio started once, by the first listing, and kept.
  const auto starts = audio_library_starts();
  EXPECT_TRUE(list_audio_devices(AudioDirection::Output));
  EXPECT_EQ(audio_library_starts(), starts);
}

TEST_F(WindowsSound, DefaultDevicesRunAPlaybackAndACaptureStream) {
  const auto out = default_audio_device(AudioDirection::Output);
  ASSERT_TRUE(out);
  const auto out_config = default_stream_config(*out, AudioDirection::Output);
  ASSERT_TRUE(out_config) << out_config.error();
  std::atomic<int> played{0};
  auto playback = build_output_stream(
      *out, *out_config,
      std::function<void(std::span<float>)>([&](std::span<float> slots) {
        for (float& s : slots) s = 0.0f;
        ++played;
      }),
      [](const std::string& e) { ADD_FAILURE() << e; });
  ASSERT_TRUE(playback) << playback.error();
  // play starts the stream. playback and capture live until the end of the test, so both keep
  // running while the counts are awaited.
  ASSERT_TRUE((*playback)->play());

  const auto in = default_audio_device(AudioDirection::Input);
  ASSERT_TRUE(in);
  const auto in_config = default_stream_config(*in, AudioDirection::Input);
  ASSERT_TRUE(in_config) << in_config.error();
  std::atomic<int> captured{0};
  auto capture = build_input_stream(
      *in, *in_config, std::function<void(std::span<const float>)>([&](std::span<const float>) { ++captured; }),
      [](const std::string& e) { ADD_FAILURE() << e; });
  ASSERT_TRUE(capture) << capture.error();
  ASSERT_TRUE((*capture)->play());

  // Twenty callbacks on each stream, with up to 60 seconds allowed for each, show that the streams
  // run and not merely open.
  EXPECT_TRUE(wait_for(played, 20)) << played.load() << " playback callbacks";
  EXPECT_TRUE(wait_for(captured, 20)) << captured.load() << " capture callbacks";
}

}  // namespace
