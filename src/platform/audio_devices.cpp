#include "platform/audio_devices.hpp"

#include <portaudio.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace {

// PortAudio is not thread-safe outside its callbacks: every call from here is made under this lock.
std::mutex& library_mutex() {
  static std::mutex m;
  return m;
}

std::string error_text(PaError err) {
  if (err == paUnanticipatedHostError) {
    const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
    if (info && info->errorText && *info->errorText) return info->errorText;
  }
  return Pa_GetErrorText(err);
}

// Keeps PortAudio initialised while it lives. PortAudio counts initialisations;
// its device list is read again when the count rises from zero.
class Library {
 public:
  Library() : status_(Pa_Initialize()) {}
  ~Library() {
    if (status_ == paNoError) Pa_Terminate();
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool ok() const { return status_ == paNoError; }
  std::string error() const { return error_text(status_); }

 private:
  PaError status_;
};

AudioDevice describe(PaDeviceIndex index, const PaDeviceInfo& info) {
  AudioDevice d;
  d.index = index;
  if (info.name) d.name = info.name;
  AudioDeviceDescription description;
  if (const PaHostApiInfo* api = Pa_GetHostApiInfo(info.hostApi); api && api->name) description.driver = api->name;
  d.description = description;
  d.max_input_channels = info.maxInputChannels;
  d.max_output_channels = info.maxOutputChannels;
  return d;
}

bool has_direction(const PaDeviceInfo& info, AudioDirection direction) {
  return direction == AudioDirection::Input ? info.maxInputChannels > 0 : info.maxOutputChannels > 0;
}

// The device's index now: the list may have been read again since the device was handed out.
PaDeviceIndex current_index(const AudioDevice& device, AudioDirection direction) {
  auto same = [&](PaDeviceIndex i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (!info || !has_direction(*info, direction)) return false;
    AudioDevice now = describe(i, *info);
    return now.name == device.name && now.description->driver == device.description.value_or(AudioDeviceDescription{}).driver;
  };
  if (device.index >= 0 && same(device.index)) return device.index;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
    if (same(i)) return i;
  return paNoDevice;
}

}  // namespace

AudioLibraryHold::AudioLibraryHold() {
  std::lock_guard lock(library_mutex());
  held_ = Pa_Initialize() == paNoError;
}

AudioLibraryHold::~AudioLibraryHold() {
  std::lock_guard lock(library_mutex());
  if (held_) Pa_Terminate();
}

SampleFormat callback_format(const CaptureCallback& callback) {
  constexpr SampleFormat formats[] = {SampleFormat::I16, SampleFormat::U16, SampleFormat::F32};
  return formats[callback.index()];
}

SampleFormat callback_format(const PlaybackCallback& callback) {
  constexpr SampleFormat formats[] = {SampleFormat::I16, SampleFormat::U16, SampleFormat::F32};
  return formats[callback.index()];
}

Result<std::vector<AudioDevice>> list_audio_devices(AudioDirection direction) {
  std::lock_guard lock(library_mutex());
  Library library;
  if (!library.ok()) return fail(library.error());
  const PaDeviceIndex count = Pa_GetDeviceCount();
  if (count < 0) return fail(error_text(count));
  std::vector<AudioDevice> devices;
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info && has_direction(*info, direction)) devices.push_back(describe(i, *info));
  }
  return devices;
}

std::optional<AudioDevice> default_audio_device(AudioDirection direction) {
  std::lock_guard lock(library_mutex());
  Library library;
  if (!library.ok()) return std::nullopt;
  const PaDeviceIndex i = direction == AudioDirection::Input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
  if (i == paNoDevice) return std::nullopt;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
  if (!info) return std::nullopt;
  return describe(i, *info);
}

Result<StreamConfig> default_stream_config(const AudioDevice& device, AudioDirection direction) {
  std::lock_guard lock(library_mutex());
  Library library;
  if (!library.ok()) return fail(library.error());
  const PaDeviceIndex i = current_index(device, direction);
  if (i == paNoDevice) return fail(error_text(paInvalidDevice));
  const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
  const int channels = direction == AudioDirection::Input ? info->maxInputChannels : info->maxOutputChannels;
  StreamConfig config;
  config.channels = channels < 2 ? channels : 2;
  config.sample_rate = static_cast<int>(info->defaultSampleRate + 0.5);
  config.format = SampleFormat::F32;
  return config;
}

struct AudioStream::State {
  std::optional<Library> library;  // made and dropped under the lock, around the stream
  PaStream* stream = nullptr;
  StreamConfig config;
  bool input = true;
  CaptureCallback capture;
  PlaybackCallback playback;
  StreamErrorCallback on_error;
  std::vector<std::uint16_t> scratch;  // unsigned samples on their way to or from PortAudio's signed ones
  std::atomic<bool> stop_requested{false};

  std::span<std::uint16_t> scratch_for(std::size_t n) {
    if (scratch.size() < n) scratch.resize(n);  // only when PortAudio hands a bigger buffer than ever before
    return {scratch.data(), n};
  }
};

namespace {

int stream_callback(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags, void* user) {
  auto* s = static_cast<AudioStream::State*>(user);
  const std::size_t n = frames * static_cast<std::size_t>(s->config.channels);
  if (s->input) {
    if (!in) return paContinue;
    switch (s->capture.index()) {
      case 0:
        std::get<0>(s->capture)({static_cast<const std::int16_t*>(in), n});
        break;
      case 1: {
        auto u = s->scratch_for(n);
        const auto* src = static_cast<const std::int16_t*>(in);
        for (std::size_t i = 0; i < n; ++i) u[i] = offset_binary_from_signed(src[i]);
        std::get<1>(s->capture)(std::span<const std::uint16_t>(u));
        break;
      }
      default:
        std::get<2>(s->capture)({static_cast<const float*>(in), n});
    }
  } else {
    switch (s->playback.index()) {
      case 0:
        std::get<0>(s->playback)({static_cast<std::int16_t*>(out), n});
        break;
      case 1: {
        auto u = s->scratch_for(n);
        std::get<1>(s->playback)(u);
        auto* dst = static_cast<std::int16_t*>(out);
        for (std::size_t i = 0; i < n; ++i) dst[i] = signed_from_offset_binary(u[i]);
        break;
      }
      default:
        std::get<2>(s->playback)({static_cast<float*>(out), n});
    }
  }
  return paContinue;
}

// PortAudio calls this when a stream stops; one we did not stop has failed.
void stream_finished(void* user) {
  auto* s = static_cast<AudioStream::State*>(user);
  if (!s->stop_requested.load() && s->on_error) s->on_error("le flux s'est arrêté de lui-même");
}

Result<std::unique_ptr<AudioStream>> build_stream(std::unique_ptr<AudioStream::State> s, const AudioDevice& device,
                                                  SampleFormat wanted) {
  if (wanted != s->config.format || s->config.format == SampleFormat::Other)
    return fail(error_text(paSampleFormatNotSupported));
  std::lock_guard lock(library_mutex());
  s->library.emplace();
  auto failed = [&](std::string error) {
    s->library.reset();
    return fail(std::move(error));
  };
  if (!s->library->ok()) return failed(s->library->error());
  const AudioDirection direction = s->input ? AudioDirection::Input : AudioDirection::Output;
  const PaDeviceIndex i = current_index(device, direction);
  if (i == paNoDevice) return failed(error_text(paInvalidDevice));
  if (s->config.channels < 1) return failed(error_text(paInvalidChannelCount));
  const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
  PaStreamParameters p{};
  p.device = i;
  p.channelCount = s->config.channels;
  p.sampleFormat = s->config.format == SampleFormat::F32 ? paFloat32 : paInt16;
  p.suggestedLatency = s->input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
  PaStream* stream = nullptr;
  PaError err = Pa_OpenStream(&stream, s->input ? &p : nullptr, s->input ? nullptr : &p, s->config.sample_rate,
                              paFramesPerBufferUnspecified, paNoFlag, stream_callback, s.get());
  if (err != paNoError) return failed(error_text(err));
  s->stream = stream;
  Pa_SetStreamFinishedCallback(stream, stream_finished);
  return std::make_unique<AudioStream>(std::move(s));
}

}  // namespace

AudioStream::AudioStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

AudioStream::~AudioStream() {
  std::lock_guard lock(library_mutex());
  state_->stop_requested = true;
  if (state_->stream) Pa_CloseStream(state_->stream);  // aborts a running stream first
  state_->stream = nullptr;
  state_->library.reset();
}

Result<void> AudioStream::play() {
  std::lock_guard lock(library_mutex());
  if (Pa_IsStreamActive(state_->stream) == 1) return {};
  if (Pa_IsStreamStopped(state_->stream) == 0) Pa_AbortStream(state_->stream);  // finished by itself
  state_->stop_requested = false;
  PaError err = Pa_StartStream(state_->stream);
  if (err != paNoError) return fail(error_text(err));
  return {};
}

Result<void> AudioStream::pause() {
  std::lock_guard lock(library_mutex());
  state_->stop_requested = true;
  if (Pa_IsStreamStopped(state_->stream) == 1) return {};
  PaError err = Pa_StopStream(state_->stream);
  if (err != paNoError) return fail(error_text(err));
  return {};
}

const StreamConfig& AudioStream::config() const { return state_->config; }

Result<std::unique_ptr<AudioStream>> build_input_stream(const AudioDevice& device, const StreamConfig& config,
                                                        CaptureCallback on_data, StreamErrorCallback on_error) {
  auto s = std::make_unique<AudioStream::State>();
  s->config = config;
  s->input = true;
  const SampleFormat wanted = callback_format(on_data);
  s->capture = std::move(on_data);
  s->on_error = std::move(on_error);
  return build_stream(std::move(s), device, wanted);
}

Result<std::unique_ptr<AudioStream>> build_output_stream(const AudioDevice& device, const StreamConfig& config,
                                                         PlaybackCallback on_data, StreamErrorCallback on_error) {
  auto s = std::make_unique<AudioStream::State>();
  s->config = config;
  s->input = false;
  const SampleFormat wanted = callback_format(on_data);
  s->playback = std::move(on_data);
  s->on_error = std::move(on_error);
  return build_stream(std::move(s), device, wanted);
}
