// MP3 decoding over libmpg123 and the player's mixing, on files the test
// encodes itself; the mixer is run by the test in place of a stream callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio_playback.hpp"
#include "support/jack_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_audio_files.hpp"

namespace {

using namespace std::chrono_literals;

// Opens the file first, so an open failure's error text comes back unchanged; only then does
// Mp3Source::open decode it, at the given format or, when none is given, at the file's own format
// (tone.mp3 then decodes as 44100 Hz mono).
Result<Mp3Source> open_source(const std::string& path, std::optional<PlaybackFormat> format = std::nullopt) {
  auto file = AudioFile::open(path);
  if (!file) return fail(file.error());
  return Mp3Source::open(std::move(*file), format);
}

// The files are written once for the whole suite, under relative names in the current directory,
// and every test reads them without changing them.
class Mp3Files : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    write_tone_mp3("tone.mp3", 2.0);             // 44.1 kHz mono
    write_tone_mp3("stereo.mp3", 1.0, 48000, 2);  // 48 kHz stereo
    write_tone_mp3("short.mp3", 0.4, 22050, 1);
    // A byte copy of an MP3 under a WAV name, so the decoder's choice can only come from the
    // content.
    std::filesystem::copy_file("tone.mp3", "tone.wav");
    // The reverse case: WAV data under an MP3 name, which the decoder must refuse.
    write_tone_wav("wave.mp3", 1.0);
    std::ofstream("text.mp3") << "Ceci n'est pas un fichier MP3.\n";
    // The temporary stream creates a zero-byte file and closes it at once.
    std::ofstream("empty.mp3");
  }
  static void TearDownTestSuite() { delete dir_; }
  static TempDir* dir_;
};
TempDir* Mp3Files::dir_ = nullptr;

// Renders until the player has nothing left (or the limit), returning every frame rendered.
std::vector<float> render_all(PlaybackMixer& mixer, AudioPlayer& player, std::size_t block = 512) {
  // Each rendered block is appended whole, so the result can run past the player's end with
  // silence, and its length is always a multiple of block times channels.
  std::vector<float> out;
  std::vector<float> buffer(block * mixer.format().channels);
  // The 20 s limit ends the loop even if the player never reports idle.
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (!player.idle() && std::chrono::steady_clock::now() < limit) {
    mixer.render(buffer.data(), block);
    out.insert(out.end(), buffer.begin(), buffer.end());
    // Until the decoder has produced its first chunk there is nothing to mix, so the loop waits
    // briefly instead of spinning; after that it renders as fast as it can.
    if (player.played_frames() == 0) std::this_thread::sleep_for(1ms);  // the decoder's first chunk
  }
  return out;
}

// Largest absolute sample; an empty vector gives 0.
float peak(const std::vector<float>& samples) {
  float p = 0;
  for (float s : samples) p = std::max(p, std::abs(s));
  return p;
}

// Each case says whether the file must decode and, if not, a fragment of the decoder's error text
// to look for.
TEST_F(Mp3Files, FormatComesFromTheContentNotTheName) {
  struct Case {
    const char* file;
    bool decodes;
    const char* error;  // part of the decoder's text
  } cases[] = {
      {"tone.mp3", true, ""},
      {"tone.wav", true, ""},  // an MP3 whatever its name
      {"wave.mp3", false, "MPEG"},
      {"text.mp3", false, "stream"},
      {"empty.mp3", false, "stream"},
  };
  for (const Case& c : cases) {
    auto source = open_source(c.file);
    EXPECT_EQ(source.has_value(), c.decodes) << c.file;
    if (!source) {
      // An empty fragment always matches, so the decoding cases need no error text.
      EXPECT_NE(source.error().find(c.error), std::string::npos) << c.file << ": " << source.error();
    }
  }
  // A missing file fails in AudioFile::open, and its system text passes through open_source
  // unchanged.
  auto missing = open_source("absent.mp3");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// Without an output format the source keeps the file's rate and channels; with one it must convert
// both, and the length and frame count must still come to the file's seconds.
TEST_F(Mp3Files, LengthAndFramesAtTheFileRateAndAtTheStreamRate) {
  struct Case {
    const char* file;
    std::optional<PlaybackFormat> output;
    PlaybackFormat decoded;
    double seconds;
  } cases[] = {
      {"tone.mp3", std::nullopt, {44100, 1}, 2.0},
      {"tone.mp3", PlaybackFormat{48000, 2}, {48000, 2}, 2.0},
      {"tone.mp3", PlaybackFormat{22050, 1}, {22050, 1}, 2.0},
      {"stereo.mp3", PlaybackFormat{44100, 1}, {44100, 1}, 1.0},
  };
  for (const Case& c : cases) {
    auto source = open_source(c.file, c.output);
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(source->format(), c.decoded) << c.file;
    const auto length = source->total_length();
    ASSERT_TRUE(length) << c.file;
    EXPECT_NEAR(std::chrono::duration<double>(*length).count(), c.seconds, 0.03) << c.file;

    std::vector<float> buffer(4096 * c.decoded.channels);
    std::size_t frames = 0;
    float loudest = 0;
    // read returns the number of frames written, and 0 ends the file.
    while (std::size_t n = source->read(buffer.data(), 4096)) {
      frames += n;
      for (std::size_t i = 0; i < n * c.decoded.channels; ++i) loudest = std::max(loudest, std::abs(buffer[i]));
    }
    // For example, tone.mp3 decoded at 22050 Hz should give about 44100 frames, which is 2.0 s.
    EXPECT_NEAR(static_cast<double>(frames) / c.decoded.sample_rate, c.seconds, 0.03) << c.file;
    // 12000 / 32768 is about 0.366, so a peak above 0.2 shows the tone survived the conversion.
    EXPECT_GT(loudest, 0.2f) << c.file;  // the tone is at 12000 / 32768
  }
}

TEST_F(Mp3Files, AppendedSourcePlaysOnceAtTheVolume) {
  auto mixer = std::make_shared<PlaybackMixer>(PlaybackFormat{48000, 2});
  AudioPlayer player(mixer);
  // The player asks for sources in the mixer's own format when that has at most two channels.
  EXPECT_EQ(player.source_format(), (PlaybackFormat{48000, 2}));
  auto source = open_source("tone.mp3", player.source_format());
  ASSERT_TRUE(source);
  player.append(std::move(*source));
  const std::vector<float> full = render_all(*mixer, player);
  // Two seconds at 48000 Hz is about 96000 frames.
  EXPECT_NEAR(player.played_frames() / 48000.0, 2.0, 0.03);
  EXPECT_NEAR(peak(full), 12000 / 32768.0, 0.05);
  // Both channels carry the mono file.
  for (std::size_t i = 48000 * 2; i < 48000 * 2 + 20; i += 2) EXPECT_EQ(full[i], full[i + 1]);

  // Once played, the player renders silence.
  std::vector<float> after(1024 * 2, 1.0f);
  // The buffer starts at 1.0, so a peak of 0 proves that render overwrote it with silence.
  mixer->render(after.data(), 1024);
  EXPECT_EQ(peak(after), 0.0f);

  player.set_volume(0.25f);
  EXPECT_EQ(player.volume(), 0.25f);
  auto again = open_source("tone.mp3", player.source_format());
  player.append(std::move(*again));
  const std::vector<float> quiet = render_all(*mixer, player);
  // The volume scales the samples linearly: 0.25 turns a peak of about 0.366 into about 0.092.
  EXPECT_NEAR(peak(quiet), peak(full) * 0.25f, 0.01);
}

TEST_F(Mp3Files, ChannelsBeyondStereoStaySilentAndMonoStreamsMix) {
  auto wide = std::make_shared<PlaybackMixer>(PlaybackFormat{48000, 4});
  AudioPlayer player(wide);
  // A four-channel mixer still gets stereo sources.
  EXPECT_EQ(player.source_format(), (PlaybackFormat{48000, 2}));
  player.append(*open_source("stereo.mp3", player.source_format()));
  const std::vector<float> out = render_all(*wide, player);
  float front = 0, rest = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Interleaved samples: index modulo 4 gives the channel, where 0 and 1 are the front pair and
    // 2 and 3 are the rest.
    float& loudest = i % 4 < 2 ? front : rest;
    loudest = std::max(loudest, std::abs(out[i]));
  }
  EXPECT_GT(front, 0.2f);
  EXPECT_EQ(rest, 0.0f);

  auto mono = std::make_shared<PlaybackMixer>(PlaybackFormat{44100, 1});
  AudioPlayer mono_player(mono);
  // A source decoded for another format is refused rather than played at the wrong speed.
  mono_player.append(*open_source("stereo.mp3", PlaybackFormat{48000, 2}));
  // A source in the wrong format never reaches the mixer, so the player stays idle.
  EXPECT_TRUE(mono_player.idle());
  mono_player.append(*open_source("stereo.mp3", mono_player.source_format()));
  render_all(*mono, mono_player);
  // The one-second file, converted to 44100 Hz mono, plays about 44100 frames.
  EXPECT_NEAR(mono_player.played_frames() / 44100.0, 1.0, 0.03);
}

TEST_F(Mp3Files, DroppingThePlayerSilencesTheNextCallback) {
  auto mixer = std::make_shared<PlaybackMixer>(PlaybackFormat{48000, 2});
  std::vector<float> block(256 * 2);
  {
    AudioPlayer player(mixer);
    player.append(*open_source("tone.mp3", player.source_format()));
    const auto limit = std::chrono::steady_clock::now() + 10s;
    // 4800 frames is 0.1 s at 48000 Hz, enough to know playback has started.
    while (player.played_frames() < 4800 && std::chrono::steady_clock::now() < limit) {
      mixer->render(block.data(), 256);
      std::this_thread::sleep_for(100us);
    }
    ASSERT_GE(player.played_frames(), 4800u);
    EXPECT_GT(peak(block), 0.0f);
  }  // the file has most of its two seconds left
  // With the player gone, the very next render is silent, even though about 1.9 s of the file was
  // never played.
  mixer->render(block.data(), 256);
  EXPECT_EQ(peak(block), 0.0f);
}

TEST_F(Mp3Files, PlaysOnTheJackDummyDeviceInRealTime) {
  SKIP_WITHOUT_JACK();
  auto devices = list_audio_devices(AudioDirection::Output);
  ASSERT_TRUE(devices) << devices.error();
  auto jack = std::find_if(devices->begin(), devices->end(), [](const AudioDevice& d) {
    return d.name == "system" && d.description && d.description->driver == "JACK Audio Connection Kit";
  });
  ASSERT_NE(jack, devices->end());
  auto stream = PlaybackStream::open(*jack);
  ASSERT_TRUE(stream) << stream.error();
  // The dummy device runs at 48000 Hz stereo, so the player's sources are decoded in that format.
  EXPECT_EQ(stream->format(), (PlaybackFormat{48000, 2}));
  AudioPlayer player(stream->mixer());
  player.append(*open_source("short.mp3", player.source_format()));
  const auto start = std::chrono::steady_clock::now();
  while (!player.idle() && std::chrono::steady_clock::now() - start < 10s) std::this_thread::sleep_for(10ms);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(player.idle());
  EXPECT_NEAR(player.played_frames() / 48000.0, 0.4, 0.03);
  // The 0.4 s file must take at least 0.3 s of wall time, which would not hold if the mixer were
  // drained without waiting for the device.
  EXPECT_GT(took, 0.3);  // the device's clock, not the decoder, sets the pace

  // A copy of the device with index -1 and a name that is not listed must fail to open with a
  // non-empty message.
  AudioDevice gone = *jack;
  gone.index = -1;
  gone.name = "périphérique débranché";
  auto failed = PlaybackStream::open(gone);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
}

}  // namespace
