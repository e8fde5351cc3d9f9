// MP3 decoding speed of the call launcher's playback: one minute of a
// 44.1 kHz stereo 128 kbit/s file decoded whole, as the player's thread does
// it for a 48 kHz stereo stream and at the file's own rate. The counter
// "realtime" is how many times faster than the file plays.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_playback.hpp"

// posix_spawnp below passes this to lame, so lame gets the bench's environment.
extern char** environ;

namespace {

constexpr double file_seconds = 60.0;

// A minute of two tones, encoded once by lame into the temporary folder.
const std::string& minute_mp3() {
  // The encoded file stays in the temporary folder after the run. A later run skips encoding when
  // it exists. If lame fails, no mp3 is left, and the next run tries again.
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() / "station-bench-keyer";
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "minute.wav").string();
    const std::string mp3 = (dir / "minute.mp3").string();
    if (!std::filesystem::exists(mp3)) {
      const int rate = 44100;
      // 60 × 44100 = 2 646 000 frames. Each frame holds two 16-bit samples, so it takes 4 bytes.
      const auto frames = static_cast<std::uint32_t>(file_seconds * rate);
      std::ofstream out(wav, std::ios::binary);
      auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
      auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
      out.write("RIFF", 4);
      // The RIFF size counts everything after this field: 36 header bytes plus the data bytes.
      u32(36 + frames * 4);
      out.write("WAVEfmt ", 8);
      // The fmt chunk, in order: size 16, PCM tag 1, 2 channels, the sample rate, a byte rate of
      // 44100 × 4 = 176 400, a block align of 4, and 16 bits per sample.
      u32(16), u16(1), u16(2), u32(rate), u32(rate * 4), u16(4), u16(16);
      out.write("data", 4);
      u32(frames * 4);
      for (std::uint32_t i = 0; i < frames; ++i) {
        // The left channel is a 440 Hz tone and the right a 660 Hz tone, both at amplitude 9000.
        // The cast through int16 to uint16 keeps the bit pattern of negative samples.
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 440.0 * i / rate))));
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 660.0 * i / rate))));
      }
      out.close();
      std::vector<std::string> args = {"lame", "--quiet", "-b", "128", wav, mp3};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = -1;
      if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) == 0) waitpid(pid, nullptr, 0);
      std::filesystem::remove(wav);
    }
    return mp3;
  }();
  return path;
}

void decode_whole(benchmark::State& state, std::optional<PlaybackFormat> output) {
  const std::string& path = minute_mp3();
  // The buffer holds 4096 stereo frames, matching the frame count asked of each read.
  std::vector<float> buffer(4096 * 2);
  std::size_t frames = 0;
  for (auto _ : state) {
    auto file = AudioFile::open(path);
    // A failed open passes its error on into source, so the single check below reports either
    // failure.
    auto source = file ? Mp3Source::open(std::move(*file), output) : fail(file.error());
    if (!source) {
      state.SkipWithError(source.error().c_str());
      return;
    }
    // The count is reset each pass, so the frames counter shows one decode of the file, not the
    // sum of all passes.
    frames = 0;
    while (std::size_t n = source->read(buffer.data(), 4096)) frames += n;
    benchmark::DoNotOptimize(buffer.data());
  }
  // Each pass decodes 60 s of audio. kIsRate divides by the elapsed time: a pass of 0.5 s gives
  // 120.
  state.counters["realtime"] =
      benchmark::Counter(file_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["frames"] = static_cast<double>(frames);
}

void BM_DecodeMinuteFor48kStereoStream(benchmark::State& state) { decode_whole(state, PlaybackFormat{48000, 2}); }
BENCHMARK(BM_DecodeMinuteFor48kStereoStream)->Unit(benchmark::kMillisecond);

void BM_DecodeMinuteAtFileRate(benchmark::State& state) { decode_whole(state, std::nullopt); }
BENCHMARK(BM_DecodeMinuteAtFileRate)->Unit(benchmark::kMillisecond);

// Through the player: the decoder thread fills, the "callback" drains 256-frame blocks.
void BM_PlayerMinuteThroughMixer(benchmark::State& state) {
  const std::string& path = minute_mp3();
  // One mixer serves every iteration. Each iteration builds a new player on it and drops it at the
  // end of the loop body.
  auto mixer = std::make_shared<PlaybackMixer>(PlaybackFormat{48000, 2});
  std::vector<float> block(256 * 2);
  for (auto _ : state) {
    AudioPlayer player(mixer);
    auto file = AudioFile::open(path);
    player.append(*Mp3Source::open(std::move(*file), player.source_format()));
    while (!player.idle()) mixer->render(block.data(), 256);
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["realtime"] =
      benchmark::Counter(file_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayerMinuteThroughMixer)->Unit(benchmark::kMillisecond);

}  // namespace
