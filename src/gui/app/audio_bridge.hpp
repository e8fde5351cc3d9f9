#pragma once
// The receive monitor (radio codec input to the PC speakers) and the transmit
// injection (PC microphone to the radio codec output): each a capture and a
// playback stream joined by a 48000-sample channel, started and stopped by the
// frame as the link's state asks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "gui/app/sound_catalogue.hpp"
#include "platform/audio_devices.hpp"
#include "platform/result.hpp"
#include "platform/sample_channel.hpp"
#include "platform/thread_control.hpp"

struct App;
struct AudioBridge;

inline constexpr std::size_t sample_channel_capacity = 48000;

// --- Sample conversions: the unsigned format centres on 32767 both ways ----------

constexpr float sample_to_float(std::int16_t s) { return static_cast<float>(s) / 32767.0f; }
constexpr float sample_to_float(std::uint16_t s) { return (static_cast<float>(s) - 32767.0f) / 32767.0f; }
constexpr float sample_to_float(float s) { return s; }

template <class S>
S float_to_sample(float x);
// Clamped, truncated toward zero; NaN plays as silence.
template <>
inline std::int16_t float_to_sample<std::int16_t>(float x) {
  if (std::isnan(x)) return 0;
  return static_cast<std::int16_t>(std::clamp(x * 32767.0f, -32768.0f, 32767.0f));
}
template <>
inline std::uint16_t float_to_sample<std::uint16_t>(float x) {
  if (std::isnan(x)) return 32767;
  return static_cast<std::uint16_t>(std::clamp((x + 1.0f) * 32767.0f, 0.0f, 65535.0f));
}
template <>
inline float float_to_sample<float>(float x) {
  return x;
}

template <class S>
inline constexpr S silence_sample = S{0};
template <>
inline constexpr std::uint16_t silence_sample<std::uint16_t> = 32767;

// --- Texts of one bridge ----------------------------------------------------------

struct BridgeTexts {
  std::string_view capture_device_not_found;
  std::string_view playback_device_not_found;
  std::string_view capture_configuration;
  std::string_view playback_configuration;
  std::string_view capture_format;
  std::string_view playback_format;
  std::string_view capture_build;
  std::string_view playback_build;
  std::string_view capture_start;
  std::string_view playback_start;
  std::string_view activation;
  std::string_view failure;
  std::string_view stop;
  std::string_view capture_stream_error;
  std::string_view playback_stream_error;
};
extern const BridgeTexts rx_monitor_texts;
extern const BridgeTexts tx_injection_texts;

// --- Stream callbacks ---------------------------------------------------------------

// The data callbacks for a format: none for a format the bridge cannot carry.
// Each joins its thread to the audio scheduling class the first time it runs there.
std::optional<CaptureCallback> bridge_capture_callback(SampleFormat format, SampleSender sender);
std::optional<PlaybackCallback> bridge_playback_callback(SampleFormat format,
                                                         std::shared_ptr<SampleReceiver> receiver);

// Joins the calling thread to the audio scheduling class and says so on the
// standard streams; the class is left, and said so, when the thread ends.
Result<AudioThreadClass> register_pro_audio_thread();

// --- Start and stop -------------------------------------------------------------------

// Steps from the resolved devices and configurations: channel, streams, play.
// The error is the reason, without the bridge's failure text.
Result<std::unique_ptr<AudioBridge>> open_bridge(const BridgeTexts& texts, const AudioDevice& capture_device,
                                                 const StreamConfig& capture_config,
                                                 const AudioDevice& playback_device,
                                                 const StreamConfig& playback_config);
// The whole start from two selections (empty or "Par défaut": the system
// default), resolved among the kept devices: a start that fails, as the frame
// tries it again and again, costs lookups, not PortAudio starts.
Result<std::unique_ptr<AudioBridge>> start_bridge(const BridgeTexts& texts, std::string_view capture_selection,
                                                  std::string_view playback_selection,
                                                  const SoundDeviceSource& source = system_sound_devices());
// Pauses both streams, says so, releases them; nothing when absent.
void stop_bridge(std::unique_ptr<AudioBridge>& bridge, const BridgeTexts& texts);

// Once per frame: each bridge started when wanted and absent, stopped when present and no longer wanted.
void update_audio_bridges(App& app, const SoundDeviceSource& source = system_sound_devices());
void stop_rx_monitor_bridge(App& app);
void stop_tx_injection_bridge(App& app);

bool rx_monitor_wanted(const App& app);
bool tx_injection_wanted(const App& app);
