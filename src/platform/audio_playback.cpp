/*
 * Decodes MP3 files to 32-bit float frames with mpg123 and plays them through one output stream.
 * Each AudioPlayer owns a decode thread that takes queued Mp3Sources in order and writes their
 * frames into its voice's ring buffer. On the stream's callback, PlaybackMixer::render sums every
 * attached voice into the output. Decoder and mixer share only the voice's atomic write and read
 * positions, plus a wake counter through which the mixer tells a waiting decoder that room has
 * appeared.
 */
#include "platform/audio_playback.hpp"

#include <mpg123.h>

#include <algorithm>

namespace {

// Caps each decode step, so the decoder rechecks free space and the stop flag between reads even
// when the ring has more room.
constexpr std::size_t decode_chunk_frames = 4096;

void init_mpg123_once() {
  // The static's initialiser runs once per process, even with several threads; mpg123_init's
  // return code is not checked.
  static const int once = [] { return mpg123_init(); }();
  (void)once;
}

}  // namespace

// --- Mp3Source ----------------------------------------------------------------------

struct Mp3Source::Decoder {
  // Kept for as long as the handle, which reads through this file's descriptor.
  AudioFile file;
  mpg123_handle* handle = nullptr;
  explicit Decoder(AudioFile f) : file(std::move(f)) {}
  // The handle is null when mpg123_new failed, and then nothing is closed.
  ~Decoder() {
    if (handle) {
      mpg123_close(handle);
      mpg123_delete(handle);
    }
  }
};

Mp3Source::Mp3Source(std::unique_ptr<Decoder> decoder, PlaybackFormat format)
    : decoder_(std::move(decoder)), format_(format) {}
Mp3Source::Mp3Source(Mp3Source&&) noexcept = default;
Mp3Source& Mp3Source::operator=(Mp3Source&&) noexcept = default;
Mp3Source::~Mp3Source() = default;

// With an output format, only that rate, that layout and float are accepted, so decoded frames
// already match the stream; without one, every rate mpg123 lists is allowed in mono or stereo
// float.
Result<Mp3Source> Mp3Source::open(AudioFile file, std::optional<PlaybackFormat> output) {
  init_mpg123_once();
  auto decoder = std::make_unique<Decoder>(std::move(file));
  int error = MPG123_OK;
  decoder->handle = mpg123_new(nullptr, &error);
  if (!decoder->handle) return fail(mpg123_plain_strerror(error));
  mpg123_handle* h = decoder->handle;
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Clears every accepted format, so that only the float formats added below remain.
  mpg123_format_none(h);
  if (output) {
    // The decoder's own resampler and channel mixing give the stream's format.
    mpg123_param(h, MPG123_FORCE_RATE, output->sample_rate, 0);
    // Any channel count other than 1 is requested as stereo.
    mpg123_format(h, output->sample_rate, output->channels == 1 ? MPG123_MONO : MPG123_STEREO,
                  MPG123_ENC_FLOAT_32);
  } else {
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  }
  // On any early return the Decoder is destroyed, which closes and deletes the handle.
  if (mpg123_open_fd(h, decoder->file.fd()) != MPG123_OK) return fail(mpg123_strerror(h));
  // The first frame decides: no MPEG audio within the resync limit is an error.
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  // The reported format becomes format_, which read and total_length then rely on.
  if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK) return fail(mpg123_strerror(h));
  return Mp3Source(std::move(decoder), PlaybackFormat{static_cast<int>(rate), channels});
}

std::optional<std::chrono::nanoseconds> Mp3Source::total_length() {
  if (!decoder_ || format_.sample_rate <= 0) return std::nullopt;
  if (mpg123_scan(decoder_->handle) != MPG123_OK) return std::nullopt;
  const off_t samples = mpg123_length(decoder_->handle);
  if (samples < 0) return std::nullopt;
  // The count is split into whole seconds and a remainder, so multiplying by 1e9 cannot overflow.
  // For example, 10,000,000 samples at 44100 Hz give 226 s with 33,400 left, plus 33,400·1e9/44100
  // = 757,369,614 ns.
  const auto whole = samples / format_.sample_rate;
  const auto rest = samples % format_.sample_rate;
  return std::chrono::seconds(whole) + std::chrono::nanoseconds(rest * 1'000'000'000LL / format_.sample_rate);
}

// mpg123_read may return fewer bytes than asked for, so this loops until `frames` are filled or
// decoding stops; out must hold frames × channels floats.
std::size_t Mp3Source::read(float* out, std::size_t frames) {
  if (!decoder_) return 0;
  const std::size_t frame_bytes = sizeof(float) * static_cast<std::size_t>(format_.channels);
  std::size_t bytes = 0;
  unsigned char* target = reinterpret_cast<unsigned char*>(out);
  while (bytes < frames * frame_bytes) {
    std::size_t done = 0;
    const int rc = mpg123_read(decoder_->handle, target + bytes, frames * frame_bytes - bytes, &done);
    bytes += done;
    if (rc == MPG123_NEW_FORMAT) continue;  // the format was fixed at opening; nothing changes
    if (rc != MPG123_OK) break;             // the end, or a stream that breaks off: what came is kept
    if (done == 0) break;
  }
  // Bytes of a trailing partial frame are dropped by the division; a result of 0 means the source
  // has nothing more.
  return bytes / frame_bytes;
}

// --- Mixer and player -----------------------------------------------------------------

struct PlaybackMixer::Voice {
  // ring holds capacity frames of `channels` interleaved floats.
  Voice(int channels, std::size_t capacity) : channels(channels), capacity(capacity), ring(capacity * channels) {}

  // Adds up to `frames` buffered frames into `out`, at the volume.
  void mix_into(float* out, std::size_t frames, int out_channels) {
    // Positions only grow: w − r is the number of buffered frames and a frame's slot is its
    // position modulo capacity. For example, capacity 12000, r 11990 and w 12010 give 20 frames,
    // starting at slot 11990 and wrapping to 0.
    const std::uint64_t r = read_pos.load(std::memory_order_relaxed);
    const std::uint64_t w = write_pos.load(std::memory_order_acquire);
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(w - r, frames));
    const float v = volume.load(std::memory_order_relaxed);
    // A mono voice on a stereo stream adds only into the first output channel.
    const int mixed = std::min(channels, out_channels);
    for (std::size_t i = 0; i < n; ++i) {
      const float* frame = &ring[((r + i) % capacity) * channels];
      float* target = out + i * out_channels;
      for (int c = 0; c < mixed; ++c) target[c] += v * frame[c];
    }
    // If nothing was taken, no room was freed, so the decoder is not woken.
    if (n == 0) return;
    // The release store makes sure the decoder writes into these slots only after they have been
    // read.
    read_pos.store(r + n, std::memory_order_release);
    played.fetch_add(n, std::memory_order_relaxed);
    wake_decoder();
  }

  // The decoder waits for room on a condition variable with a bounded wait
  // rather than on the atomic itself: libstdc++ 12 without futexes (Windows)
  // can miss an atomic notify and leave the waiter asleep for good. A wake
  // that slips past the decoder's last look costs it one short period.
  void wake_decoder() {
    // The decoder compares this counter with the value it read before checking for room, so a wake
    // that comes before it starts waiting ends the wait at once.
    wake.fetch_add(1, std::memory_order_release);
    woken.notify_all();
  }
  void wait_for_wake(std::uint32_t token) {
    std::unique_lock lock(wake_mutex);
    // Each wait lasts at most 5 ms; decode_loop then checks room and stop again.
    woken.wait_for(lock, std::chrono::milliseconds(5), [&] { return wake.load(std::memory_order_acquire) != token; });
  }

  const int channels;
  const std::size_t capacity;  // frames
  std::vector<float> ring;
  // Frame counts since the start; the decoder writes, the mixer reads.
  std::atomic<std::uint64_t> write_pos{0};
  std::atomic<std::uint64_t> read_pos{0};
  std::atomic<float> volume{1.0f};
  // Frames the mixer has taken, reported by played_frames.
  std::atomic<std::uint64_t> played{0};
  std::atomic<std::uint32_t> wake{0};  // moved by the mixer and by the stop, to wake a waiting decoder
  std::mutex wake_mutex;
  std::condition_variable woken;
  std::atomic<bool> stop{false};
};

// The output is zeroed first, so any voice that is not mixed leaves silence rather than stale
// samples.
void PlaybackMixer::render(float* out, std::size_t frames) {
  const std::size_t channels = static_cast<std::size_t>(format_.channels);
  std::fill(out, out + frames * channels, 0.0f);
  // The audio thread never blocks on attach or detach; while one of them holds the mutex, that
  // buffer stays silent.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock) return;
  for (const auto& voice : voices_) voice->mix_into(out, frames, format_.channels);
}

void PlaybackMixer::attach(std::shared_ptr<Voice> voice) {
  std::lock_guard lock(mutex_);
  voices_.push_back(std::move(voice));
}

void PlaybackMixer::detach(const std::shared_ptr<Voice>& voice) {
  std::lock_guard lock(mutex_);
  std::erase(voices_, voice);
}

AudioPlayer::AudioPlayer(std::shared_ptr<PlaybackMixer> mixer) : mixer_(std::move(mixer)) {
  // The voice takes the mixer's channels clamped to 1..2. Its ring holds a quarter second: 12000
  // frames at 48000 Hz, and 1024 frames for any rate under 4096 Hz.
  const PlaybackFormat f = source_format();
  // A quarter of a second ahead of the stream.
  voice_ = std::make_shared<PlaybackMixer::Voice>(f.channels, std::max<std::size_t>(f.sample_rate / 4, 1024));
  mixer_->attach(voice_);
  // The thread starts last, because decode_loop uses voice_, which is already built and attached
  // at this point.
  thread_ = std::thread([this] { decode_loop(); });
}

// The voice is detached first so render stops reading it. stopping_ ends a wait for a source, and
// stop plus a wake ends a wait for ring room, so join returns.
AudioPlayer::~AudioPlayer() {
  mixer_->detach(voice_);  // silent from the stream's next callback
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  voice_->stop.store(true);
  voice_->wake_decoder();
  thread_.join();
}

PlaybackFormat AudioPlayer::source_format() const {
  const PlaybackFormat m = mixer_->format();
  return {m.sample_rate, std::clamp(m.channels, 1, 2)};
}

void AudioPlayer::set_volume(float volume) { voice_->volume.store(volume); }
float AudioPlayer::volume() const { return voice_->volume.load(); }

void AudioPlayer::append(Mp3Source source) {
  // A source whose format differs from the voice's is dropped without notice.
  if (source.format() != source_format()) return;
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(source));
    // pending_ counts sources both queued and being decoded; it drops only once a source is fully
    // written to the ring.
    ++pending_;
  }
  queued_.notify_all();
}

std::uint64_t AudioPlayer::played_frames() const { return voice_->played.load(); }

bool AudioPlayer::idle() const {
  // Idle only when nothing is queued or decoding and the mixer has taken every buffered frame.
  return pending_.load() == 0 && voice_->read_pos.load() == voice_->write_pos.load();
}

void AudioPlayer::decode_loop() {
  PlaybackMixer::Voice& voice = *voice_;
  for (;;) {
    std::optional<Mp3Source> source;
    {
      std::unique_lock lock(queue_mutex_);
      // Stopping wins: sources still in the queue are never decoded.
      queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      // The source is moved out under the lock, so decoding runs without the lock and append is
      // not blocked.
      source.emplace(std::move(queue_.front()));
      queue_.erase(queue_.begin());
    }
    while (!voice.stop.load()) {
      const std::uint32_t token = voice.wake.load(std::memory_order_acquire);
      const std::uint64_t w = voice.write_pos.load(std::memory_order_relaxed);
      const std::uint64_t r = voice.read_pos.load(std::memory_order_acquire);
      // Free frames are the capacity minus the buffered frames w − r.
      const std::size_t space = voice.capacity - static_cast<std::size_t>(w - r);
      if (space == 0) {
        voice.wait_for_wake(token);  // until the mixer takes frames or the player stops
        continue;
      }
      const std::size_t at = static_cast<std::size_t>(w % voice.capacity);
      // A write never runs past the ring's end: from slot 11000 of 12000 it takes at most 1000
      // frames, and the next write starts at slot 0.
      const std::size_t n = std::min({space, voice.capacity - at, decode_chunk_frames});
      const std::size_t got = source->read(&voice.ring[at * voice.channels], n);
      // A read of zero frames ends this source.
      if (got == 0) break;
      // The release store publishes the decoded floats before the mixer's acquire load can see the
      // new position.
      voice.write_pos.store(w + got, std::memory_order_release);
    }
    // This is also reached when stop breaks off a source; stopping_ is already set by then, so the
    // next wait returns.
    --pending_;
  }
}

// --- Output stream ---------------------------------------------------------------------

Result<PlaybackStream> PlaybackStream::open(const AudioDevice& device) {
  auto config = default_stream_config(device, AudioDirection::Output);
  if (!config) return fail(config.error());
  // Zero channels would make the callback's frame count a division by zero.
  if (config->channels < 1 || config->sample_rate <= 0) return fail("configuration de sortie inutilisable");
  auto mixer = std::make_shared<PlaybackMixer>(PlaybackFormat{config->sample_rate, config->channels});
  const std::size_t channels = static_cast<std::size_t>(config->channels);
  auto stream = build_output_stream(
      device, *config,
      std::function<void(std::span<float>)>([mixer, channels](std::span<float> out) {
        mixer->render(out.data(), out.size() / channels);
      }),
      [](const std::string&) {});  // a stream that dies plays nothing more; the phase goes on silent
  if (!stream) return fail(stream.error());
  // Streams are created paused, so playback starts here.
  if (auto played = (*stream)->play(); !played) return fail(played.error());
  return PlaybackStream(std::move(mixer), std::move(*stream));
}

Result<PlaybackStream> PlaybackStream::open_default() {
  const auto device = default_audio_device(AudioDirection::Output);
  if (!device) return fail("aucune sortie audio par défaut");
  return open(*device);
}

// A mixer that no output stream reads from.
PlaybackStream PlaybackStream::detached(PlaybackFormat format) {
  return PlaybackStream(std::make_shared<PlaybackMixer>(format), nullptr);
}

PlaybackStream::~PlaybackStream() = default;
