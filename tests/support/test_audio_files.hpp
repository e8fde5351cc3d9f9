#pragma once
// Sound files made by the tests themselves: a sine tone as a WAV file, and
// the same tone encoded to MP3 by the lame encoder.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#else
#include "support/child_process.hpp"
#endif

// A 16-bit PCM WAV file of a 440 Hz tone.
inline void write_tone_wav(const std::string& path, double seconds, int rate = 44100, int channels = 1) {
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  const std::uint32_t data_bytes = frames * channels * 2;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + data_bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * channels * 2));
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  out.write("data", 4);
  u32(data_bytes);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto s = static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * 440.0 * i / rate));
    for (int c = 0; c < channels; ++c) u16(static_cast<std::uint16_t>(s));
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

// An MP3 of the tone at a constant 64 kbit/s, encoded by lame. Under wine
// there is no encoder: the test command encodes the tones the Windows tests
// use beforehand, into the folder STATION_TEST_TONES, as
// tone-<seconds>-<rate>-<channels>.mp3.
#ifdef _WIN32
inline void write_tone_mp3(const std::string& path, double seconds, int rate = 44100, int channels = 1) {
  const char* folder = std::getenv("STATION_TEST_TONES");
  if (!folder) throw std::runtime_error("STATION_TEST_TONES names no folder of encoded tones");
  const auto made = std::filesystem::path(folder) / fmt::format("tone-{}-{}-{}.mp3", seconds, rate, channels);
  std::filesystem::copy_file(made, path, std::filesystem::copy_options::overwrite_existing);
}
#else
inline void write_tone_mp3(const std::string& path, double seconds, int rate = 44100, int channels = 1) {
  const std::string wav = path + ".src.wav";
  write_tone_wav(wav, seconds, rate, channels);
  ChildProcess lame({"lame", "--quiet", "-b", "64", wav, path}, false);
  lame.wait(std::chrono::seconds(60));
  std::remove(wav.c_str());
  if (lame.exit_status() != 0) throw std::runtime_error("lame failed for " + path);
}
#endif
