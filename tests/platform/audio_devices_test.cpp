/*
 * Exercises the platform audio layer against a JACK dummy server: offset-binary sample conversion,
 * device listings and default configurations, capture and playback streams in each sample format,
 * refused stream requests, and how the audio library is started, restarted on a re-scan and
 * closed. Each test that needs a device skips without JACK and looks up JACK's "system" device
 * through find_jack_system. Stream tests build a stream, play it, then poll with eventually until
 * enough callbacks or samples have arrived. The library tests read audio_library_starts before and
 * after listings, re-scans and closes to see when a start really happened.
 */
#include "platform/audio_devices.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/captured_output.hpp"
#include "support/deadline.hpp"
#include "support/jack_server.hpp"

using namespace std::chrono_literals;

namespace {

// Returns JACK's "system" entry, checked by its driver description as well as its name so that a
// same-named device of another driver is not taken; nullptr when none is listed, and the pointer
// is only good while `devices` lives.
const AudioDevice* find_jack_system(const std::vector<AudioDevice>& devices) {
  for (const auto& d : devices)
    if (d.name == "system" && d.description && d.description->driver == "JACK Audio Connection Kit") return &d;
  return nullptr;
}

// Waits until `done` holds or the deadline passes.
template <class F>
bool eventually(F done) {
  // The limit is scaled(5s); `done` is asked once more after the loop so that a condition met
  // right at the deadline still counts.
  const auto until = std::chrono::steady_clock::now() + scaled(5s);
  while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  return done();
}

}  // namespace

// Offset binary adds 0x8000 modulo 2^16: -1 becomes 0x7FFF, -32768 becomes 0 and 32767 becomes
// 0xFFFF; each case is checked in both directions.
TEST(AudioOffsetBinary, MapsTheSignedRangeOntoTheUnsignedOne) {
  struct Case {
    std::int16_t s;
    std::uint16_t u;
  };
  for (Case c : {Case{0, 0x8000}, Case{-32768, 0}, Case{32767, 0xFFFF}, Case{-1, 0x7FFF}, Case{1, 0x8001}}) {
    EXPECT_EQ(offset_binary_from_signed(c.s), c.u) << c.s;
    EXPECT_EQ(signed_from_offset_binary(c.u), c.s) << c.u;
  }
}

TEST(AudioDevices, ListsTheJackDummyDeviceBothWaysWithItsDefaults) {
  SKIP_WITHOUT_JACK();
  for (AudioDirection direction : {AudioDirection::Input, AudioDirection::Output}) {
    auto devices = list_audio_devices(direction);
    ASSERT_TRUE(devices) << devices.error();
    const AudioDevice* system = find_jack_system(*devices);
    ASSERT_NE(system, nullptr);
    // find_jack_system only returns entries with a description, so dereferencing it here is sound;
    // the JACK dummy reports no maker.
    EXPECT_FALSE(system->description->maker);
    auto config = default_stream_config(*system, direction);
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->channels, 2);
    EXPECT_EQ(config->sample_rate, 48000);
    EXPECT_EQ(config->format, SampleFormat::F32);

    // Whatever device is the default, it must carry a name.
    auto fallback = default_audio_device(direction);
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback->name);
  }
}

// Dummy capture is silence, so each format's value of silence shows that its
// samples came through that format's path.
TEST(AudioDevices, CaptureStreamsRunInEveryFormatOnTheirOwnThread) {
  SKIP_WITHOUT_JACK();
  auto devices = list_audio_devices(AudioDirection::Input);
  ASSERT_TRUE(devices) << devices.error();
  const AudioDevice* system = find_jack_system(*devices);
  ASSERT_NE(system, nullptr);

  // Shared between the stream's callback thread and the test thread; every field is read or
  // written only under `m`.
  struct Seen {
    std::mutex m;
    std::size_t calls = 0;
    bool odd_size = false;
    bool not_silence = false;
    std::thread::id thread;
  };
  auto record = [](Seen& seen, std::size_t n, bool silent) {
    std::lock_guard lock(seen.m);
    ++seen.calls;
    // With two channels a whole buffer holds an even number of samples, so an empty or odd-sized
    // one would mean a split frame.
    seen.odd_size |= n == 0 || n % 2 != 0;
    seen.not_silence |= !silent;
    seen.thread = std::this_thread::get_id();
  };
  // Silence is 0 for I16, 0x8000 for U16 (offset binary of zero) and 0.0f for F32, so a buffer
  // that is all silence in its own format shows the samples took that format's path.
  for (SampleFormat format : {SampleFormat::I16, SampleFormat::U16, SampleFormat::F32}) {
    Seen seen;
    // The callback's span type has to match the configuration's format; a mismatch is refused, as
    // a later test shows.
    CaptureCallback callback;
    if (format == SampleFormat::I16)
      callback = [&](std::span<const std::int16_t> s) {
        record(seen, s.size(), std::all_of(s.begin(), s.end(), [](auto v) { return v == 0; }));
      };
    else if (format == SampleFormat::U16)
      callback = [&](std::span<const std::uint16_t> s) {
        record(seen, s.size(), std::all_of(s.begin(), s.end(), [](auto v) { return v == 0x8000; }));
      };
    else
      callback = [&](std::span<const float> s) {
        record(seen, s.size(), std::all_of(s.begin(), s.end(), [](auto v) { return v == 0.0f; }));
      };
    std::atomic<int> errors{0};
    auto stream = build_input_stream(*system, {2, 48000, format}, callback, [&](const std::string&) { ++errors; });
    ASSERT_TRUE(stream) << stream.error();
    ASSERT_TRUE((*stream)->play());
    // Twenty calls show the stream runs on; they are not tied to a duration.
    EXPECT_TRUE(eventually([&] {
      std::lock_guard lock(seen.m);
      return seen.calls >= 20;
    }));
    ASSERT_TRUE((*stream)->pause());
    std::size_t paused_at;
    {
      std::lock_guard lock(seen.m);
      EXPECT_FALSE(seen.odd_size);
      EXPECT_FALSE(seen.not_silence) << static_cast<int>(format);
      // The last call's thread differs from the test's own, so callbacks run on the stream's
      // thread.
      EXPECT_NE(seen.thread, std::this_thread::get_id());
      paused_at = seen.calls;
    }
    // 50 ms with no new calls after a successful pause shows the pause took hold.
    std::this_thread::sleep_for(50ms);
    {
      std::lock_guard lock(seen.m);
      EXPECT_EQ(seen.calls, paused_at) << "a paused stream goes on calling";
    }
    EXPECT_EQ(errors.load(), 0);
  }
}

TEST(AudioDevices, PlaybackStreamsAskForWholeBuffersInEveryFormat) {
  SKIP_WITHOUT_JACK();
  auto devices = list_audio_devices(AudioDirection::Output);
  ASSERT_TRUE(devices) << devices.error();
  const AudioDevice* system = find_jack_system(*devices);
  ASSERT_NE(system, nullptr);
  for (SampleFormat format : {SampleFormat::I16, SampleFormat::U16, SampleFormat::F32}) {
    // Atomic because the playback callback adds to it from the audio thread while the test reads
    // it.
    std::atomic<std::size_t> samples{0};
    PlaybackCallback callback;
    if (format == SampleFormat::I16)
      callback = [&](std::span<std::int16_t> s) { std::fill(s.begin(), s.end(), 0), samples += s.size(); };
    else if (format == SampleFormat::U16)
      callback = [&](std::span<std::uint16_t> s) { std::fill(s.begin(), s.end(), 0x8000), samples += s.size(); };
    else
      callback = [&](std::span<float> s) { std::fill(s.begin(), s.end(), 0.0f), samples += s.size(); };
    auto stream = build_output_stream(*system, {2, 48000, format}, callback, nullptr);
    ASSERT_TRUE(stream) << stream.error();
    ASSERT_TRUE((*stream)->play());
    // Stereo at 48 kHz: 9600 samples are a tenth of a second.
    EXPECT_TRUE(eventually([&] { return samples.load() >= 9600; })) << samples.load();
  }
}

// Three refusals: an F32 callback with an I16 configuration, a format the layer cannot carry, and
// a device that is not there.
TEST(AudioDevices, RefusesACallbackOfAnotherFormatAndAFormatItCannotCarry) {
  SKIP_WITHOUT_JACK();
  auto device = default_audio_device(AudioDirection::Output);
  ASSERT_TRUE(device);
  PlaybackCallback floats = [](std::span<float>) {};
  EXPECT_FALSE(build_output_stream(*device, {2, 48000, SampleFormat::I16}, floats, nullptr));
  EXPECT_FALSE(build_output_stream(*device, {2, 48000, SampleFormat::Other}, floats, nullptr));
  // Index 999 names no listed device; creating the stream must fail with a non-empty message.
  AudioDevice gone;
  gone.index = 999;
  gone.name = "débranché";
  auto stream = build_output_stream(gone, {2, 48000, SampleFormat::F32}, floats, nullptr);
  ASSERT_FALSE(stream);
  EXPECT_FALSE(stream.error().empty());
}

// Listings, defaults and configurations read what PortAudio's one start
// found. A re-scan restarts it once: at the next listing while no stream is
// open, else only once the last stream has closed, leaving that stream be.
TEST(AudioLibrary, StartsOnceAndRestartsForARescanOnlyWhileNoStreamIsOpen) {
  SKIP_WITHOUT_JACK();
  ASSERT_TRUE(list_audio_devices(AudioDirection::Output));
  // The first listing has already started the library, so `first` counts that start.
  const auto first = audio_library_starts();
  for (int i = 0; i < 5; ++i)
    for (AudioDirection direction : {AudioDirection::Input, AudioDirection::Output}) {
      auto devices = list_audio_devices(direction);
      ASSERT_TRUE(devices) << devices.error();
      ASSERT_TRUE(find_jack_system(*devices));
      EXPECT_TRUE(default_stream_config(*find_jack_system(*devices), direction));
      EXPECT_TRUE(default_audio_device(direction));
    }
  // Ten more listings, configurations and defaults reuse that one start.
  EXPECT_EQ(audio_library_starts(), first);

  rescan_audio_devices();
  auto outputs = list_audio_devices(AudioDirection::Output);
  // The re-scan is only marked; the listing that follows performs the restart.
  EXPECT_EQ(audio_library_starts(), first + 1);
  ASSERT_TRUE(outputs && find_jack_system(*outputs));

  std::atomic<std::size_t> samples{0};
  PlaybackCallback silence = [&](std::span<float> s) { std::fill(s.begin(), s.end(), 0.0f), samples += s.size(); };
  auto stream = build_output_stream(*find_jack_system(*outputs), {2, 48000, SampleFormat::F32}, silence, nullptr);
  ASSERT_TRUE(stream) << stream.error();
  ASSERT_TRUE((*stream)->play());
  // With a stream playing, the re-scan is held back: listing still works on the running library
  // and the stream keeps asking for samples, a further 9600 being a tenth of a second.
  rescan_audio_devices();
  EXPECT_TRUE(find_jack_system(*list_audio_devices(AudioDirection::Output)));
  EXPECT_EQ(audio_library_starts(), first + 1) << "restarted under an open stream";
  const std::size_t before = samples.load();
  EXPECT_TRUE(eventually([&] { return samples.load() >= before + 9600; })) << "the open stream stopped";

  // Dropping the last open stream lets the next listing carry out the held re-scan, the second
  // restart.
  stream->reset();
  EXPECT_TRUE(list_audio_devices(AudioDirection::Output));
  EXPECT_EQ(audio_library_starts(), first + 2);
}

// The exit's close ends the streams still open; dropping one afterwards does
// nothing more, and a later listing starts PortAudio again.
TEST(AudioLibrary, TheExitsCloseEndsTheStreamsStillOpen) {
  SKIP_WITHOUT_JACK();
  auto outputs = list_audio_devices(AudioDirection::Output);
  ASSERT_TRUE(outputs && find_jack_system(*outputs));
  std::atomic<std::size_t> samples{0};
  PlaybackCallback silence = [&](std::span<float> s) { std::fill(s.begin(), s.end(), 0.0f), samples += s.size(); };
  auto stream = build_output_stream(*find_jack_system(*outputs), {2, 48000, SampleFormat::F32}, silence, nullptr);
  ASSERT_TRUE(stream) << stream.error();
  ASSERT_TRUE((*stream)->play());
  ASSERT_TRUE(eventually([&] { return samples.load() >= 9600; }));

  // After the close the callbacks stop within 50 ms; play then fails while pause still succeeds,
  // and resetting the stream does nothing more.
  close_audio_library();
  const std::size_t closed_at = samples.load();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(samples.load(), closed_at) << "a closed stream goes on calling";
  EXPECT_FALSE((*stream)->play());
  EXPECT_TRUE((*stream)->pause());
  stream->reset();

  // The next listing starts the library again, one start more than before.
  const auto starts = audio_library_starts();
  EXPECT_TRUE(list_audio_devices(AudioDirection::Output));
  EXPECT_EQ(audio_library_starts(), starts + 1);
}

// The sound libraries print their own lines at each start: ALSA's
// configuration errors on a machine without a sound card, the JACK client's
// "cannot connect" when no server runs. None of them reaches the console.
TEST(AudioLibrary, ItsStartsPrintNothingOfTheSoundLibrariesOwn) {
  SKIP_WITHOUT_JACK();
  const std::string server = JackServer::instance().name();
  // Once with the running server, once with a server name that does not exist: only the first
  // finds "system", and neither may print the libraries' chatter.
  for (const std::string& name : {server, std::string("station-absent-server")}) {
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    // The re-scan makes the next listing restart under the new JACK_DEFAULT_SERVER.
    rescan_audio_devices();
    // Both streams are captured around the listing only, so any library start-up output lands in
    // `printed`.
    auto err = capture_stderr();
    auto out = capture_stdout();
    auto devices = list_audio_devices(AudioDirection::Output);
    const std::string printed = out.take() + err.take();
    EXPECT_EQ(devices && find_jack_system(*devices), name == server) << name;
    for (const char* chatter : {"ALSA lib", "Cannot connect to server", "jack server is not running", "JackShm"})
      EXPECT_EQ(printed.find(chatter), std::string::npos) << name << ": " << printed;
  }
  // Puts back the running server and re-scans so later tests find the JACK device again.
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  rescan_audio_devices();
  auto devices = list_audio_devices(AudioDirection::Output);
  EXPECT_TRUE(devices && find_jack_system(*devices));
}
