#pragma once
// The call launcher's beacon loop: key the radio (DATA first when the slot
// wants it), play the slot's MP3 for the transmit duration, unkey, listen for
// the interval, again, until stopped or until someone else changes the
// transmit state. Advanced once a frame on the GUI thread; the sound plays on
// the playback layer's threads.
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app/app.hpp"
#include "platform/audio_devices.hpp"
#include "platform/audio_playback.hpp"
#include "platform/clock.hpp"
#include "platform/repaint.hpp"
#include "platform/result.hpp"

inline constexpr std::string_view keyer_automatic_device = "Sélection automatique";

// Ranges of a slot's phases, in seconds.
inline constexpr float keyer_duration_min = 1.0f, keyer_duration_max = 60.0f;
inline constexpr float keyer_interval_min = 1.0f, keyer_interval_max = 120.0f;

// The sound layers as the call launcher uses them; tests hand in their own.
class KeyerSound {
 public:
  virtual ~KeyerSound() = default;
  virtual Result<std::vector<AudioDevice>> output_devices() = 0;
  virtual std::optional<AudioDevice> default_output_device() = 0;
  // On the device from its default output configuration; null: the system default output.
  virtual Result<PlaybackStream> open_stream(const AudioDevice* device) = 0;
  // The devices read again before the next listing (the re-scan button).
  virtual void rescan() {}
};
KeyerSound& system_keyer_sound();

// --- Device labels and lookup ------------------------------------------------------

// "Name (Maker - Driver)", "Name (Text)" when only one text is non-empty, else
// the name. Empty for a device whose name or description cannot be read.
std::string keyer_device_label(const AudioDevice& device);
// The selector's items: the automatic choice, then every labelled output
// device; a repeated label keeps its first copy plain, later copies get " [1]", " [2]", ...
std::vector<std::string> keyer_device_items(const Result<std::vector<AudioDevice>>& devices);
// The device a selector text names (an item, or a text typed elsewhere), as an
// index into `devices`; the automatic choice is not resolved here.
std::optional<std::size_t> keyer_device_index(std::span<const AudioDevice> devices, std::string_view text);
// The first device whose name holds "codec", "icom" or "7300", in any case.
std::optional<std::size_t> icom_device_index(std::span<const AudioDevice> devices);
// "Name (Maker)" or the name: what the routing status shows.
std::string keyer_display_name(const AudioDevice& device);

std::optional<AudioDevice> find_icom_output_device(KeyerSound& sound);
// The automatic choice resolves through find_icom_output_device.
std::optional<AudioDevice> find_keyer_output_device(KeyerSound& sound, std::string_view text);
Result<PlaybackStream> open_keyer_sink(KeyerSound& sound, const AudioDevice& device);

// keyer_route_status from keyer_chosen_device and the devices present now.
void refresh_routing_status(App& app, KeyerSound& sound);

// --- The loop -----------------------------------------------------------------------------

// A slot's seconds as a phase length: never negative, never not-a-number.
std::chrono::nanoseconds keyer_phase_length_of(float seconds);
// Brings duration and interval into their ranges (not-a-number to the low
// end); true when something changed.
bool clamp_keyer_slot(KeyerSlot& slot);

// The loop button's start: the next tick keys the radio.
void start_keyer(App& app);
// Ends the loop: sound cut, PTT and DATA cleared, PTT off then DATA off sent.
void stop_keyer(App& app, Instant now);
// One step of the loop; does nothing while the loop is off.
void keyer_tick(App& app, RepaintContext& repaint, KeyerSound& sound, Instant now);
