#pragma once
// Sound devices and streams over PortAudio; nothing above this layer sees it.
//
// Devices are listed in PortAudio's order. A stream's data and error callbacks
// run on PortAudio's own thread for that stream (with JACK, one thread carries
// every stream of the process).
//
// PortAudio is started once, by the first listing or stream, and stays up
// until close_audio_library at exit. Its device list is read at that start and
// kept: listings, defaults and lookups read the kept list. PortAudio only sees
// devices plugged in or out when it starts again, which a re-scan does, and
// only while no stream is open (it would close them).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/result.hpp"

enum class AudioDirection { Input, Output };

// Formats a stream can carry. PortAudio converts from the device's own format,
// so the layer reports F32 as every device's default; I16 and U16 streams are
// available on request. Other stands for a format the layer cannot carry.
enum class SampleFormat { I16, U16, F32, Other };

// The two optional texts that tell apart endpoints of one name.
struct AudioDeviceDescription {
  std::optional<std::string> maker;   // PortAudio gives none
  std::optional<std::string> driver;  // the host API's name ("ALSA", "JACK Audio Connection Kit")
};

struct AudioDevice {
  int index = -1;  // PortAudio's device index
  std::optional<std::string> name;
  std::optional<AudioDeviceDescription> description;
  int max_input_channels = 0;
  int max_output_channels = 0;
};

struct StreamConfig {
  int channels = 2;
  int sample_rate = 48000;
  SampleFormat format = SampleFormat::F32;
};

// Interleaved samples delivered by a capture stream.
using CaptureCallback = std::variant<std::function<void(std::span<const std::int16_t>)>,
                                     std::function<void(std::span<const std::uint16_t>)>,
                                     std::function<void(std::span<const float>)>>;
// Interleaved sample slots a playback stream asks to be filled, all of them.
using PlaybackCallback = std::variant<std::function<void(std::span<std::int16_t>)>,
                                      std::function<void(std::span<std::uint16_t>)>,
                                      std::function<void(std::span<float>)>>;
using StreamErrorCallback = std::function<void(const std::string&)>;

SampleFormat callback_format(const CaptureCallback& callback);
SampleFormat callback_format(const PlaybackCallback& callback);

// Asks for the device list to be read again, PortAudio restarted for it: at
// the next listing or stream while no stream is open, else at the first one
// after the last stream has closed. A stream that ends by itself (its device
// gone) asks for it too. A start that failed is tried again by it.
void rescan_audio_devices();
// At exit: closes every stream still open, then terminates PortAudio. A later
// listing or stream would start it again.
void close_audio_library();
// How many times PortAudio has been started in this process.
std::uint64_t audio_library_starts();
// The name PortAudio's client has on the JACK server, when PortAudio is one
// of its clients: what another JACK client connects to.
std::optional<std::string> audio_server_client_name();

// Devices that can capture (Input) or play (Output).
Result<std::vector<AudioDevice>> list_audio_devices(AudioDirection direction);
// The system default device of a direction, when there is one.
std::optional<AudioDevice> default_audio_device(AudioDirection direction);
// The device's default configuration: at most two channels, its default rate, F32.
Result<StreamConfig> default_stream_config(const AudioDevice& device, AudioDirection direction);

// One open stream; created paused. Dropping it stops and closes it.
class AudioStream {
 public:
  struct State;
  explicit AudioStream(std::unique_ptr<State> state);
  ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  Result<void> play();
  Result<void> pause();
  const StreamConfig& config() const;

 private:
  std::unique_ptr<State> state_;
};

// The callback's format must be the configuration's. Buffer size is PortAudio's choice.
Result<std::unique_ptr<AudioStream>> build_input_stream(const AudioDevice& device, const StreamConfig& config,
                                                        CaptureCallback on_data, StreamErrorCallback on_error);
Result<std::unique_ptr<AudioStream>> build_output_stream(const AudioDevice& device, const StreamConfig& config,
                                                         PlaybackCallback on_data, StreamErrorCallback on_error);

// The layer's unsigned 16-bit samples are offset binary: 0x8000 is the signed 0.
constexpr std::uint16_t offset_binary_from_signed(std::int16_t s) {
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(s) ^ 0x8000u);
}
constexpr std::int16_t signed_from_offset_binary(std::uint16_t u) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(u ^ 0x8000u));
}
