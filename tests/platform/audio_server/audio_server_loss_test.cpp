// The JACK server going away under PortAudio: PortAudio's JACK host aborts in
// any call that unregisters from a server that has gone (closing a stream,
// terminating), so the sound layer must leave those calls out, and the
// program's exit must still end normally. This program runs a private server
// of its own, which the test ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio_devices.hpp"
#include "platform/audio_host.hpp"
#include "support/deadline.hpp"
#include "support/jack_server.hpp"

using namespace std::chrono_literals;

#if defined(__SANITIZE_THREAD__)
// The gone server's client threads are left to the end of the process on purpose.
extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0"; }
#endif

namespace {

bool has_jack_device(const Result<std::vector<AudioDevice>>& devices) {
  return devices && std::any_of(devices->begin(), devices->end(), [](const AudioDevice& d) {
           return d.description && d.description->driver == "JACK Audio Connection Kit";
         });
}

template <class F>
bool eventually(F done) {
  const auto until = std::chrono::steady_clock::now() + scaled(10s);
  while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  return done();
}

}  // namespace

TEST(AudioServerLoss, OpenStreamsAndTheLibraryCloseWithoutAbortOnceTheServerHasGone) {
  unsetenv("STATION_JACK_SERVER");  // a server of this program's own, which it may end
  SKIP_WITHOUT_JACK();
  ASSERT_TRUE(JackServer::instance().is_private());

  auto outputs = list_audio_devices(AudioDirection::Output);
  ASSERT_TRUE(has_jack_device(outputs));
  const AudioDevice system = *std::find_if(outputs->begin(), outputs->end(), [](const AudioDevice& d) {
    return d.name == "system" && d.description && d.description->driver == "JACK Audio Connection Kit";
  });
  std::atomic<std::size_t> samples{0};
  PlaybackCallback silence = [&](std::span<float> s) { std::fill(s.begin(), s.end(), 0.0f), samples += s.size(); };
  auto playing = build_output_stream(system, {2, 48000, SampleFormat::F32}, silence, nullptr);
  ASSERT_TRUE(playing) << playing.error();
  ASSERT_TRUE((*playing)->play());
  auto paused = build_output_stream(system, {2, 48000, SampleFormat::F32}, silence, nullptr);
  ASSERT_TRUE(paused) << paused.error();
  ASSERT_TRUE(eventually([&] { return samples.load() >= 9600; }));

  JackServer::instance().stop_private();
  ASSERT_TRUE(eventually([] { return audio_server_lost(); }));

  // The gone server's devices leave the list; nothing new opens on them.
  EXPECT_FALSE(has_jack_device(list_audio_devices(AudioDirection::Output)));
  EXPECT_FALSE(build_output_stream(system, {2, 48000, SampleFormat::F32}, silence, nullptr));
  EXPECT_TRUE((*playing)->pause());
  EXPECT_FALSE((*paused)->play());
  playing->reset();

  // A re-scan cannot restart PortAudio now: it reads what is left.
  const auto starts = audio_library_starts();
  rescan_audio_devices();
  EXPECT_FALSE(has_jack_device(list_audio_devices(AudioDirection::Output)));
  EXPECT_EQ(audio_library_starts(), starts);

  close_audio_library();  // at exit, with one stream still open
  paused->reset();
}
