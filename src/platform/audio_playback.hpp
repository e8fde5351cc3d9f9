#pragma once
// MP3 playback. A file is decoded with libmpg123 on the player's own decoder
// thread into a bounded buffer; an output stream's callback renders the
// players attached to its mixer from those buffers, so neither the GUI thread
// nor the audio thread ever decodes a whole file.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio_devices.hpp"
#include "platform/result.hpp"

// Interleaved 32-bit float frames at a rate and channel count.
struct PlaybackFormat {
  int sample_rate = 48000;
  int channels = 2;
  bool operator==(const PlaybackFormat&) const = default;
};

// A file opened for reading; the error is the system's text.
class AudioFile {
 public:
  static Result<AudioFile> open(const std::string& path);
  AudioFile(AudioFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  AudioFile& operator=(AudioFile&& other) noexcept;
  ~AudioFile();
  int fd() const { return fd_; }

 private:
  explicit AudioFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A decoder on an open file. The format comes from the content, whatever the
// file is called: a file holding no MPEG audio fails with the decoder's text.
class Mp3Source {
 public:
  // Decodes to the output format (resampled and mixed to mono or stereo by
  // the decoder), or to the file's own format when none is given.
  static Result<Mp3Source> open(AudioFile file, std::optional<PlaybackFormat> output = std::nullopt);
  Mp3Source(Mp3Source&&) noexcept;
  Mp3Source& operator=(Mp3Source&&) noexcept;
  ~Mp3Source();

  // What read() produces: the rate, and 1 or 2 channels.
  PlaybackFormat format() const { return format_; }
  // The whole file's length, when the decoder can tell it.
  std::optional<std::chrono::nanoseconds> total_length();
  // Up to `frames` frames into `out`; 0 at the end of the file or on an error.
  std::size_t read(float* out, std::size_t frames);

 private:
  struct Decoder;
  Mp3Source(std::unique_ptr<Decoder> decoder, PlaybackFormat format);
  std::unique_ptr<Decoder> decoder_;
  PlaybackFormat format_;
};

// Where an output stream's callback takes its sound from: the sum of the
// players attached to it. Any thread may attach and detach; render runs on
// the stream's thread and never waits for them.
class PlaybackMixer {
 public:
  explicit PlaybackMixer(PlaybackFormat format) : format_(format) {}
  PlaybackFormat format() const { return format_; }
  // Fills frames × channels floats; silence where nothing plays.
  void render(float* out, std::size_t frames);

  struct Voice;  // one attached player's buffer

 private:
  friend class AudioPlayer;
  void attach(std::shared_ptr<Voice> voice);
  void detach(const std::shared_ptr<Voice>& voice);

  PlaybackFormat format_;
  std::mutex mutex_;  // render only tries it: a frame of silence beats a wait on the audio thread
  std::vector<std::shared_ptr<Voice>> voices_;
  std::vector<float> scratch_;
};

// A player attached to a mixer: appended sources play once each, in order, at
// its volume. Dropping it detaches it, so the sound stops at the stream's
// next callback, and ends its decoder thread.
class AudioPlayer {
 public:
  explicit AudioPlayer(std::shared_ptr<PlaybackMixer> mixer);
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;
  ~AudioPlayer();

  void set_volume(float volume);
  float volume() const;
  // What appended sources must decode to: the mixer's rate, mono or stereo.
  PlaybackFormat source_format() const;
  // Plays after what was appended before; a source of another format is dropped.
  void append(Mp3Source source);
  // Frames the mixer has taken from this player so far.
  std::uint64_t played_frames() const;
  // Every appended source has been decoded and rendered.
  bool idle() const;

 private:
  void decode_loop();

  std::shared_ptr<PlaybackMixer> mixer_;
  std::shared_ptr<PlaybackMixer::Voice> voice_;
  std::mutex queue_mutex_;
  std::condition_variable queued_;
  std::vector<Mp3Source> queue_;
  bool stopping_ = false;
  std::atomic<int> pending_{0};  // sources appended and not yet fully decoded
  std::thread thread_;
};

// An output stream playing its mixer. Dropping it stops the sound at once.
class PlaybackStream {
 public:
  // On the device, from its default output configuration; playing when opened.
  static Result<PlaybackStream> open(const AudioDevice& device);
  // On the system's default output device.
  static Result<PlaybackStream> open_default();
  // A mixer with no device behind it: whoever holds it renders (tests, benchmarks).
  static PlaybackStream detached(PlaybackFormat format);

  PlaybackStream(PlaybackStream&&) noexcept = default;
  PlaybackStream& operator=(PlaybackStream&&) noexcept = default;
  ~PlaybackStream();

  const std::shared_ptr<PlaybackMixer>& mixer() const { return mixer_; }
  PlaybackFormat format() const { return mixer_->format(); }

 private:
  PlaybackStream(std::shared_ptr<PlaybackMixer> mixer, std::unique_ptr<AudioStream> stream)
      : mixer_(std::move(mixer)), stream_(std::move(stream)) {}
  std::shared_ptr<PlaybackMixer> mixer_;
  std::unique_ptr<AudioStream> stream_;
};
