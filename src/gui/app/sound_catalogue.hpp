#pragma once
// Text labels for the PC's sound devices, and the device a stored label names.
// Every call reads the sound layer's kept device list, which only a re-scan
// reads again (PortAudio restarted): a lookup costs no PortAudio start. GUI
// thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio_devices.hpp"

struct App;

// What the catalogue and the bridges ask of the audio device layer; tests hand in lists of their own.
struct SoundDeviceSource {
  std::function<Result<std::vector<AudioDevice>>(AudioDirection)> list;
  std::function<std::optional<AudioDevice>(AudioDirection)> default_device;
  std::function<Result<StreamConfig>(const AudioDevice&, AudioDirection)> default_config;
  std::function<void()> rescan;  // the devices read again before the next listing; may be empty
};
const SoundDeviceSource& system_sound_devices();

// The selection text that stands for the system default device.
inline constexpr std::string_view default_device_selection = "Par défaut";

// Name, then " (maker - driver)" of the texts present; the name alone without a description.
std::string device_label(const AudioDevice& device);
// Labels of the devices that have a name, in order.
std::vector<std::string> sound_device_labels(std::span<const AudioDevice> devices);
std::vector<std::string> sound_device_labels(AudioDirection direction,
                                             const SoundDeviceSource& source = system_sound_devices());
// Labels occurring more than once become "label [1]", "label [2]"... in order.
std::vector<std::string> make_labels_unique(std::vector<std::string> labels);
// The text cut at its first " (", then at its first " [", trimmed.
std::string label_base_name(std::string_view text);

// A stored label split into its name part and its copy index, "Name (X) [2]" -> {"Name (X)", 2}.
struct LabelIndex {
  std::string name_part;
  std::optional<std::uint64_t> index;
};
LabelIndex split_label_index(std::string_view text);

// The device a selection designates: the k-th exact label, else the k-th
// (or first) other device of its base name. None for an empty or "Par défaut" text.
std::optional<AudioDevice> find_device_by_label(std::span<const AudioDevice> devices, std::string_view text);
std::optional<AudioDevice> find_device_by_label(AudioDirection direction, std::string_view text,
                                                const SoundDeviceSource& source = system_sound_devices());

// Re-scans the devices, then rebuilds input_device_labels and
// output_device_labels and fills empty selections with the system default
// device's name.
void refresh_sound_devices(App& app, const SoundDeviceSource& source = system_sound_devices());
// The settings window's listing when it is drawn with both lists empty: the
// first re-scans; while no device is found, the later ones, frame after
// frame, list the kept devices without a re-scan each.
void refresh_empty_sound_device_lists(App& app, const SoundDeviceSource& source = system_sound_devices());

std::string trim_text(std::string_view text);
