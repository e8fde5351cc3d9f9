#include "platform/audio_devices.hpp"

#include <portaudio.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>

#include "platform/audio_host.hpp"

namespace {

// PortAudio is not thread-safe outside its callbacks: every call from here is
// made under this lock, and under an AudioHostCall (no signal handler runs in
// the middle of a sound server call).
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

// A device of the sound server that has gone: nothing of it may be opened or closed.
bool on_lost_server(const PaDeviceInfo& info) {
  if (!audio_server_lost()) return false;
  const PaHostApiInfo* api = Pa_GetHostApiInfo(info.hostApi);
  return api && api->type == paJACK;
}

// The state of the library for the whole process; under the lock.
struct Library {
  bool started = false;
  std::optional<std::string> failure;  // of the last start, kept until a re-scan
  std::uint64_t starts = 0;
  std::vector<AudioDevice> inputs, outputs;
  std::optional<AudioDevice> default_input, default_output;
  bool read_after_server_lost = false;
  std::set<AudioStream::State*> open;  // built and not yet closed
};

Library& library() {
  static Library lib;
  return lib;
}

// Any thread may ask: a stream ends by itself on PortAudio's thread.
std::atomic<bool> rescan_wanted{false};

std::optional<AudioDevice> default_device(PaDeviceIndex i) {
  if (i == paNoDevice) return std::nullopt;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
  if (!info || on_lost_server(*info)) return std::nullopt;
  return describe(i, *info);
}

void read_device_list(Library& lib) {
  lib.inputs.clear();
  lib.outputs.clear();
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (!info || on_lost_server(*info)) continue;
    if (has_direction(*info, AudioDirection::Input)) lib.inputs.push_back(describe(i, *info));
    if (has_direction(*info, AudioDirection::Output)) lib.outputs.push_back(describe(i, *info));
  }
  lib.default_input = default_device(Pa_GetDefaultInputDevice());
  lib.default_output = default_device(Pa_GetDefaultOutputDevice());
  lib.read_after_server_lost = audio_server_lost();
}

void start_library(Library& lib) {
  quiet_audio_host_libraries();
  ++lib.starts;
  const PaError err = Pa_Initialize();
  if (err != paNoError) {
    lib.failure = error_text(err);
    return;
  }
  lib.started = true;
  watch_audio_server(Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0);
  read_device_list(lib);
}

// PortAudio is started unless its start failed; a re-scan wanted is made here.
bool library_ready(Library& lib) {
  if (rescan_wanted.load() && lib.open.empty()) {
    rescan_wanted.store(false);
    if (lib.started && !audio_server_lost()) {
      stop_watching_audio_server();
      Pa_Terminate();
      lib.started = false;
    }
    lib.failure.reset();
  }
  if (!lib.started && !lib.failure) start_library(lib);
  // Terminating after the server has gone would abort: the list is read
  // again without its devices instead.
  if (lib.started && audio_server_lost() && !lib.read_after_server_lost) read_device_list(lib);
  return lib.started;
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

void rescan_audio_devices() { rescan_wanted.store(true); }

std::optional<std::string> audio_server_client_name() {
  std::lock_guard lock(library_mutex());
  const AudioHostCall call;
  if (!library().started || audio_server_lost()) return std::nullopt;
  return portaudio_server_client_name();
}

std::uint64_t audio_library_starts() {
  std::lock_guard lock(library_mutex());
  return library().starts;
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
  const AudioHostCall call;
  Library& lib = library();
  if (!library_ready(lib)) return fail(*lib.failure);
  return direction == AudioDirection::Input ? lib.inputs : lib.outputs;
}

std::optional<AudioDevice> default_audio_device(AudioDirection direction) {
  std::lock_guard lock(library_mutex());
  const AudioHostCall call;
  Library& lib = library();
  if (!library_ready(lib)) return std::nullopt;
  return direction == AudioDirection::Input ? lib.default_input : lib.default_output;
}

Result<StreamConfig> default_stream_config(const AudioDevice& device, AudioDirection direction) {
  std::lock_guard lock(library_mutex());
  const AudioHostCall call;
  Library& lib = library();
  if (!library_ready(lib)) return fail(*lib.failure);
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
  PaStream* stream = nullptr;  // null once closed
  bool on_jack = false;        // closing it once the JACK server has gone would abort
  bool abandoned = false;      // left open to PortAudio, which still points here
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

// PortAudio calls this when a stream stops; one we did not stop has failed,
// most often because its device has gone: the device list is read again.
void stream_finished(void* user) {
  auto* s = static_cast<AudioStream::State*>(user);
  if (s->stop_requested.load()) return;
  rescan_wanted.store(true);
  if (s->on_error) s->on_error("le flux s'est arrêté de lui-même");
}

// Closes the stream unless its server has gone; either way it is closed for us.
void close_stream(Library& lib, AudioStream::State& s) {
  s.stop_requested = true;
  if (s.stream && s.on_jack && audio_server_lost())
    s.abandoned = true;
  else if (s.stream)
    Pa_CloseStream(s.stream);  // aborts a running stream first
  s.stream = nullptr;
  lib.open.erase(&s);
}

// A stream still usable: open, and not on a server that has gone.
bool usable(const AudioStream::State& s) { return s.stream && !(s.on_jack && audio_server_lost()); }

Result<std::unique_ptr<AudioStream>> build_stream(std::unique_ptr<AudioStream::State> s, const AudioDevice& device,
                                                  SampleFormat wanted) {
  if (wanted != s->config.format || s->config.format == SampleFormat::Other)
    return fail(error_text(paSampleFormatNotSupported));
  std::lock_guard lock(library_mutex());
  const AudioHostCall call;
  Library& lib = library();
  if (!library_ready(lib)) return fail(*lib.failure);
  const AudioDirection direction = s->input ? AudioDirection::Input : AudioDirection::Output;
  const PaDeviceIndex i = current_index(device, direction);
  if (i == paNoDevice) return fail(error_text(paInvalidDevice));
  if (s->config.channels < 1) return fail(error_text(paInvalidChannelCount));
  const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
  if (on_lost_server(*info)) return fail(error_text(paDeviceUnavailable));
  PaStreamParameters p{};
  p.device = i;
  p.channelCount = s->config.channels;
  p.sampleFormat = s->config.format == SampleFormat::F32 ? paFloat32 : paInt16;
  p.suggestedLatency = s->input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
  PaStream* stream = nullptr;
  PaError err = Pa_OpenStream(&stream, s->input ? &p : nullptr, s->input ? nullptr : &p, s->config.sample_rate,
                              paFramesPerBufferUnspecified, paNoFlag, stream_callback, s.get());
  if (err != paNoError) return fail(error_text(err));
  s->stream = stream;
  const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
  s->on_jack = api && api->type == paJACK;
  Pa_SetStreamFinishedCallback(stream, stream_finished);
  lib.open.insert(s.get());
  return std::make_unique<AudioStream>(std::move(s));
}

}  // namespace

AudioStream::AudioStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

AudioStream::~AudioStream() {
  std::lock_guard lock(library_mutex());
  const AudioHostCall call;
  close_stream(library(), *state_);
  // A stream PortAudio could not be made to close may still be called: its
  // state stays, for the rest of the process.
  if (state_->abandoned) (void)state_.release();
}

Result<void> AudioStream::play() {
  std::lock_guard lock(library_mutex());
  const AudioHostCall call;
  if (!usable(*state_)) return fail(error_text(state_->stream ? paDeviceUnavailable : paBadStreamPtr));
  if (Pa_IsStreamActive(state_->stream) == 1) return {};
  if (Pa_IsStreamStopped(state_->stream) == 0) Pa_AbortStream(state_->stream);  // finished by itself
  state_->stop_requested = false;
  PaError err = Pa_StartStream(state_->stream);
  if (err != paNoError) return fail(error_text(err));
  return {};
}

Result<void> AudioStream::pause() {
  std::lock_guard lock(library_mutex());
  const AudioHostCall call;
  state_->stop_requested = true;
  if (!usable(*state_) || Pa_IsStreamStopped(state_->stream) == 1) return {};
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

void close_audio_library() {
  std::lock_guard lock(library_mutex());
  const AudioHostCall call;
  Library& lib = library();
  while (!lib.open.empty()) close_stream(lib, **lib.open.begin());
  if (!lib.started || audio_server_lost()) return;  // after the server has gone it cannot be terminated
  stop_watching_audio_server();
  Pa_Terminate();
  lib.started = false;
  lib.failure.reset();
}
