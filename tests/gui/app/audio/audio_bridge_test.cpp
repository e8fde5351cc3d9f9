#include "gui/app/audio_bridge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "gui/app/app.hpp"
#include "support/captured_output.hpp"
#include "support/deadline.hpp"
#include "support/jack_server.hpp"
#include "support/jack_tone_probe.hpp"

using namespace std::chrono_literals;

namespace {

std::size_t count(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (auto p = text.find(line); p != std::string::npos; p = text.find(line, p + line.size())) ++n;
  return n;
}

// Runs `f` on a thread of its own; false when it has not returned within ten seconds (a hang).
template <class F>
bool returns(F f) {
  auto done = std::async(std::launch::async, std::move(f));
  return done.wait_for(scaled(10s)) == std::future_status::ready;
}

template <class F>
bool eventually(F done, std::chrono::milliseconds limit = scaled(5s)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  return done();
}

const std::string registered = "Windows MMCSS: Thread associe a la classe \"Pro Audio\" avec succes.";
const std::string not_registered = "Windows MMCSS: Echec de l'association (avrt.dll). Erreur: ";
const std::string released = "Windows MMCSS: Thread libere et sorti du mode multimedial.";

// The system's sources, with the default configuration of one direction replaced.
SoundDeviceSource with_config(AudioDirection direction, StreamConfig config) {
  SoundDeviceSource s = system_sound_devices();
  auto real = s.default_config;
  s.default_config = [=](const AudioDevice& d, AudioDirection dir) -> Result<StreamConfig> {
    if (dir == direction) return config;
    return real(d, dir);
  };
  return s;
}

const std::string jack_device = "system (JACK Audio Connection Kit)";

AudioDevice jack_system(AudioDirection direction) {
  auto found = find_device_by_label(direction, jack_device);
  return found.value_or(AudioDevice{});
}

}  // namespace

TEST(BridgeConversion, CaptureToFloatCentresTheUnsignedFormatOn32767) {
  EXPECT_FLOAT_EQ(sample_to_float(std::int16_t{32767}), 1.0f);
  EXPECT_FLOAT_EQ(sample_to_float(std::int16_t{0}), 0.0f);
  EXPECT_FLOAT_EQ(sample_to_float(std::int16_t{-32767}), -1.0f);
  EXPECT_FLOAT_EQ(sample_to_float(std::int16_t{-32768}), -32768.0f / 32767.0f);
  EXPECT_FLOAT_EQ(sample_to_float(std::uint16_t{32767}), 0.0f);
  EXPECT_FLOAT_EQ(sample_to_float(std::uint16_t{0}), -1.0f);
  EXPECT_FLOAT_EQ(sample_to_float(std::uint16_t{65534}), 1.0f);
  EXPECT_FLOAT_EQ(sample_to_float(std::uint16_t{65535}), 32768.0f / 32767.0f);
  EXPECT_FLOAT_EQ(sample_to_float(std::uint16_t{32768}), 1.0f / 32767.0f);
  EXPECT_EQ(sample_to_float(2.5f), 2.5f);
  EXPECT_EQ(sample_to_float(-7.0f), -7.0f);
}

TEST(BridgeConversion, PlaybackClampsAndTruncatesTowardZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct I16 {
    float x;
    std::int16_t s;
  };
  for (I16 c : {I16{1.0f, 32767}, I16{-1.0f, -32767}, I16{-2.0f, -32768}, I16{2.0f, 32767}, I16{0.0f, 0},
                I16{0.5f, 16383}, I16{-0.5f, -16383}, I16{1e-5f, 0}, I16{-1e-5f, 0}, I16{nan, 0}})
    EXPECT_EQ(float_to_sample<std::int16_t>(c.x), c.s) << c.x;
  struct U16 {
    float x;
    std::uint16_t u;
  };
  for (U16 c : {U16{0.0f, 32767}, U16{1.0f, 65534}, U16{-1.5f, 0}, U16{-1.0f, 0}, U16{1.5f, 65535},
                U16{0.5f, 49150}, U16{nan, 32767}})
    EXPECT_EQ(float_to_sample<std::uint16_t>(c.x), c.u) << c.x;
  for (float x : {0.0f, 1.0f, -3.5f, 12.0f}) EXPECT_EQ(float_to_sample<float>(x), x);
  EXPECT_EQ(silence_sample<std::int16_t>, 0);
  EXPECT_EQ(silence_sample<std::uint16_t>, 32767);
  EXPECT_EQ(silence_sample<float>, 0.0f);
}

// The callbacks as a stream thread calls them, with no stream: every format
// pair carries samples through the channel, and a dry channel plays silence.
TEST(BridgeCallbacks, CarrySamplesInEveryFormatAndPlaySilenceWhenDry) {
  for (SampleFormat in : {SampleFormat::I16, SampleFormat::U16, SampleFormat::F32})
    for (SampleFormat out : {SampleFormat::I16, SampleFormat::U16, SampleFormat::F32}) {
      auto ends = make_sample_channel(sample_channel_capacity);
      auto capture = bridge_capture_callback(in, ends.sender);
      auto playback = bridge_playback_callback(out, std::make_shared<SampleReceiver>(std::move(ends.receiver)));
      ASSERT_TRUE(capture && playback);
      // Full scale up and down, as each capture format writes it.
      if (in == SampleFormat::I16) {
        std::int16_t s[] = {32767, -32767};
        std::get<0>(*capture)(s);
      } else if (in == SampleFormat::U16) {
        std::uint16_t s[] = {65534, 0};
        std::get<1>(*capture)(s);
      } else {
        float s[] = {1.0f, -1.0f};
        std::get<2>(*capture)(s);
      }
      // Two samples there, four slots asked: two of silence.
      if (out == SampleFormat::I16) {
        std::int16_t slots[4] = {9, 9, 9, 9};
        std::get<0>(*playback)(slots);
        EXPECT_THAT(slots, testing::ElementsAre(32767, -32767, 0, 0));
      } else if (out == SampleFormat::U16) {
        std::uint16_t slots[4] = {9, 9, 9, 9};
        std::get<1>(*playback)(slots);
        EXPECT_THAT(slots, testing::ElementsAre(65534, 0, 32767, 32767));
      } else {
        float slots[4] = {9, 9, 9, 9};
        std::get<2>(*playback)(slots);
        EXPECT_THAT(slots, testing::ElementsAre(1.0f, -1.0f, 0.0f, 0.0f));
      }
    }
  auto ends = make_sample_channel(8);
  EXPECT_FALSE(bridge_capture_callback(SampleFormat::Other, ends.sender));
  EXPECT_FALSE(bridge_playback_callback(SampleFormat::Other, nullptr));
}

// A capture faster than its playback fills the channel, then goes at the
// playback's pace; dropping the receiving end ends a wait on a full channel.
TEST(BridgeCallbacks, CaptureWaitsOnAFullChannelUntilPlaybackTakesOrGoes) {
  auto ends = make_sample_channel(sample_channel_capacity);
  auto channel = ends.channel.lock();
  auto capture = std::get<2>(*bridge_capture_callback(SampleFormat::F32, ends.sender));
  auto receiver = std::make_shared<SampleReceiver>(std::move(ends.receiver));
  auto playback = std::get<2>(*bridge_playback_callback(SampleFormat::F32, receiver));
  std::vector<float> slots(5000);
  playback(std::span(slots).first(1));  // the playback runs, on a thread of its own

  std::atomic<int> buffers{0};
  std::thread capturer([&] {
    std::vector<float> buffer(1000, 0.25f);
    for (int i = 0; i < 60; ++i, ++buffers) capture(buffer);  // 60000 samples
  });
  ASSERT_TRUE(eventually([&] { return channel->size() == sample_channel_capacity; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(buffers.load(), 48) << "the capture goes on past a full channel";
  playback(slots);  // room for five more buffers
  EXPECT_TRUE(eventually([&] { return buffers.load() == 53; }));
  EXPECT_EQ(channel->size(), sample_channel_capacity);

  receiver.reset();  // the playback side goes, as when its stream is released
  playback = nullptr;
  EXPECT_TRUE(returns([&] { capturer.join(); }));
  EXPECT_EQ(buffers.load(), 60);
}

// Nothing but the capture's own thread could make room: the playback has not
// taken a sample yet (with JACK its stream waits for that very thread to take
// it in), or it runs on that thread. A full channel drops instead of waiting.
TEST(BridgeCallbacks, ACaptureNeverWaitsWhenNoOtherThreadCanMakeRoom) {
  for (const bool playback_ran_here : {false, true}) {
    auto ends = make_sample_channel(4);
    auto capture = std::get<2>(*bridge_capture_callback(SampleFormat::F32, ends.sender));
    auto playback = std::get<2>(*bridge_playback_callback(
        SampleFormat::F32, std::make_shared<SampleReceiver>(std::move(ends.receiver))));
    EXPECT_TRUE(returns([&] {
      if (playback_ran_here) {
        float slot[1];
        playback(slot);  // this thread now carries the playback
      }
      std::vector<float> buffer(10, 0.5f);
      capture(buffer);
    })) << "playback ran on the capture's thread: " << playback_ran_here;
    EXPECT_EQ(ends.channel.lock()->size(), 4u);
  }
}

// --- Real streams through the JACK dummy server ---------------------------------------

class BridgeFrames : public testing::Test {
 protected:
  void SetUp() override {
    if (!JackServer::instance().ok()) GTEST_SKIP() << "Pas de serveur JACK factice, test audio sauté : "
                                                   << JackServer::instance().problem();
    app.link.connected = true;
    app.link.synced = true;
    app.rx_audio_monitor = true;
  }
  void TearDown() override {
    stop_rx_monitor_bridge(app);
    stop_tx_injection_bridge(app);
  }
  App app;
};

TEST_F(BridgeFrames, StartAndStopFollowTheLinkFrameByFrame) {
  struct Frame {
    bool synced, monitor, data, transmitting;
    bool rx, tx;
  };
  const Frame frames[] = {
      {false, true, false, false, false, false},  // not yet synchronised
      {true, true, false, false, true, false},    // receiving: the monitor
      {true, true, true, false, true, false},     // DATA while receiving changes nothing
      {true, true, true, true, false, true},      // keyed in DATA: swapped in one frame
      {true, true, true, true, false, true},
      {true, true, true, false, true, false},     // back to receive
      {true, true, false, true, false, false},    // keyed without DATA: no bridge
      {true, false, false, false, false, false},  // monitor off
  };
  auto captured = capture_stdout();
  int i = 0;
  for (const Frame& f : frames) {
    app.link.synced = f.synced;
    app.rx_audio_monitor = f.monitor;
    app.vfo().is_data_mode = f.data;
    app.is_transmitting = f.transmitting;
    update_audio_bridges(app);
    EXPECT_EQ(app.audio.rx_monitor_bridge != nullptr, f.rx) << "frame " << i;
    EXPECT_EQ(app.audio.tx_injection_bridge != nullptr, f.tx) << "frame " << i;
    ++i;
  }
  const std::string out = captured.take();
  EXPECT_EQ(count(out, "Pont audio d'écoute RX activé (Transceiver -> Haut-parleurs PC)\n"), 2u);
  EXPECT_EQ(count(out, "Pont audio d'écoute RX désactivé\n"), 2u);
  EXPECT_EQ(count(out, "Pont audio d'émission TX activé (Micro PC -> Icom TX USB)\n"), 1u);
  EXPECT_EQ(count(out, "Pont audio d'émission TX désactivé\n"), 1u);
  // The swap stops the monitor before the injection starts.
  EXPECT_LT(out.find("Pont audio d'écoute RX désactivé"), out.find("Pont audio d'émission TX activé"));
}

// A 1 kHz tone fed into the capture side of a running monitor comes out of
// its playback side at its frequency and level. Until the tone reaches the
// output, what the channel held before it plays (silence): the recording
// starts where the tone is heard, however late on a loaded machine.
TEST_F(BridgeFrames, AToneFedToTheCaptureSideComesOutOfThePlaybackSide) {
  constexpr float amplitude = 0.5f;
  JackToneProbe probe(1000.0, amplitude);
  ASSERT_TRUE(probe.ok()) << "the test's JACK client did not open";
  app.audio_input_device = app.audio_monitor_device = jack_device;
  {
    auto quiet = capture_stdout();
    update_audio_bridges(app);
  }
  ASSERT_TRUE(app.audio.rx_monitor_bridge);
  ASSERT_TRUE(probe.connect_to_portaudio());

  const int rate = probe.sample_rate();
  const std::size_t half_second = static_cast<std::size_t>(rate / 2);
  const std::size_t settle = static_cast<std::size_t>(rate / 100);  // past the first cycles
  probe.record_from_onset(settle + half_second, 0.05f);
  ASSERT_TRUE(eventually([&] { return probe.recorded(); }, scaled(60s))) << "no tone came out: " << probe.seen();
  const std::vector<float>& heard = probe.recording();
  const std::vector<float> tone(heard.begin() + static_cast<std::ptrdiff_t>(settle), heard.end());
  EXPECT_NEAR(tone_frequency(tone, rate), 1000.0, 5.0);
  EXPECT_NEAR(rms_level(tone), amplitude / std::sqrt(2.0), 0.01);
}

TEST_F(BridgeFrames, AMissingDeviceWritesOneLinePerFrameAndNothingElse) {
  app.audio_input_device = "Carte absente (USB)";
  auto captured_err = capture_stderr();
  auto captured_out = capture_stdout();
  for (int frame = 0; frame < 3; ++frame) update_audio_bridges(app);
  const std::string out = captured_out.take();
  const std::string err = captured_err.take();
  EXPECT_EQ(count(err, "Échec de l'activation du retour d'écoute RX : Périphérique de réception audio RX introuvable\n"),
            3u);
  EXPECT_FALSE(app.audio.rx_monitor_bridge);
  EXPECT_EQ(count(out, "Pont audio"), 0u);

  app.audio_input_device = "Par défaut";
  app.audio_monitor_device = "Enceintes absentes";
  auto again = capture_stderr();
  update_audio_bridges(app);
  EXPECT_EQ(count(again.take(),
                  "Échec de l'activation du retour d'écoute RX : Périphérique d'écoute audio PC introuvable\n"),
            1u);
}

// The frame retries a failed start every frame: each try is a lookup among
// the kept devices, not a PortAudio start; so are a start and a stop.
TEST_F(BridgeFrames, StartsFailedOrNotAndStopsStartNoPortAudio) {
  ASSERT_TRUE(list_audio_devices(AudioDirection::Input));
  const auto starts = audio_library_starts();
  app.audio_input_device = "Carte absente (USB)";
  {
    auto quiet = capture_stderr();
    for (int frame = 0; frame < 20; ++frame) update_audio_bridges(app);
  }
  EXPECT_FALSE(app.audio.rx_monitor_bridge);
  app.audio_input_device = jack_device;
  auto quiet_out = capture_stdout();
  auto quiet_err = capture_stderr();
  update_audio_bridges(app);
  EXPECT_TRUE(app.audio.rx_monitor_bridge);
  app.rx_audio_monitor = false;
  update_audio_bridges(app);
  EXPECT_FALSE(app.audio.rx_monitor_bridge);
  EXPECT_EQ(audio_library_starts(), starts);
}

TEST_F(BridgeFrames, AFormatTheBridgeCannotCarryStartsNothing) {
  app.rx_audio_monitor = false;
  app.vfo().is_data_mode = app.is_transmitting = true;
  const struct {
    AudioDirection direction;
    const char* line;
  } cases[] = {
      {AudioDirection::Input, "Échec de l'activation du pont d'émission TX : Format d'entrée micro non géré\n"},
      {AudioDirection::Output, "Échec de l'activation du pont d'émission TX : Format d'émission TX non géré\n"},
  };
  for (const auto& c : cases) {
    auto captured = capture_stderr();
    update_audio_bridges(app, with_config(c.direction, {2, 48000, SampleFormat::Other}));  // a 24-bit device
    EXPECT_EQ(count(captured.take(), c.line), 1u);
    EXPECT_FALSE(app.audio.tx_injection_bridge);
  }
}

// JACK carries every stream of the process on one thread, which lives as long
// as PortAudio: it joins the audio class at its first callback, once for all
// the bridges, and gives the class back when the exit's close ends it.
TEST_F(BridgeFrames, RunsOnRealStreamsInEveryFormatAndTheStreamThreadRegistersOnce) {
  {
    auto earlier = capture_stdout();
    close_audio_library();  // a stream thread of this test's own
  }
  std::string out, err;
  for (SampleFormat format : {SampleFormat::I16, SampleFormat::U16, SampleFormat::F32}) {
    std::optional<Result<std::unique_ptr<AudioBridge>>> bridge;
    {
      auto captured_out = capture_stdout();
      auto captured_err = capture_stderr();
      bridge = open_bridge(rx_monitor_texts, jack_system(AudioDirection::Input), {2, 48000, format},
                           jack_system(AudioDirection::Output), {2, 48000, format});
      if (*bridge) {
        std::this_thread::sleep_for(300ms);  // some hundred callbacks
        EXPECT_TRUE(returns([&] { stop_bridge(**bridge, rx_monitor_texts); }));
      }
      const std::string format_out = captured_out.take();
      EXPECT_EQ(count(format_out, "Pont audio d'écoute RX désactivé\n"), *bridge ? 1u : 0u);
      out += format_out;
      err += captured_err.take();
    }
    ASSERT_TRUE(*bridge) << bridge->error();
  }
  EXPECT_EQ(count(out, registered) + count(err, not_registered), 1u) << out << err;
  EXPECT_EQ(count(out, released), 0u);
  EXPECT_EQ(count(err, "Erreur flux"), 0u) << err;
  auto closing = capture_stdout();
  close_audio_library();
  EXPECT_EQ(count(closing.take(), released), count(out, registered));
}

// Mono capture to stereo playback fills the channel twice as slowly as it is
// drained; stereo to mono fills it, and stopping then still returns at once.
TEST_F(BridgeFrames, StoppingWithAFullChannelReturnsAtOnce) {
  auto bridge = open_bridge(rx_monitor_texts, jack_system(AudioDirection::Input), {2, 48000, SampleFormat::F32},
                            jack_system(AudioDirection::Output), {1, 48000, SampleFormat::F32});
  ASSERT_TRUE(bridge) << bridge.error();
  auto channel = (*bridge)->channel.lock();
  ASSERT_TRUE(channel);
  // Full, less what the playback took since the capture's last buffer.
  EXPECT_TRUE(eventually([&] { return channel->size() + 1024 > sample_channel_capacity; })) << channel->size();
  auto captured = capture_stdout();
  EXPECT_TRUE(returns([&] { stop_bridge(*bridge, rx_monitor_texts); }));
  EXPECT_EQ(count(captured.take(), "Pont audio d'écoute RX désactivé\n"), 1u);

  auto dry = open_bridge(rx_monitor_texts, jack_system(AudioDirection::Input), {1, 48000, SampleFormat::F32},
                         jack_system(AudioDirection::Output), {2, 48000, SampleFormat::F32});
  ASSERT_TRUE(dry) << dry.error();
  channel = (*dry)->channel.lock();
  // What the capture put in before the playback's first take drains away.
  EXPECT_TRUE(eventually([&] { return channel->size() < 1024u; }))
      << channel->size() << ": a playback faster than its capture keeps the channel nearly empty";
  auto quiet = capture_stdout();
  stop_bridge(*dry, rx_monitor_texts);
}
