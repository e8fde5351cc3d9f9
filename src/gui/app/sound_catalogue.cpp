/*
 * Turns sound devices into display labels and reads stored labels back into devices. A label is
 * the device name plus its maker and driver texts; repeated labels get a " [n]" copy number.
 * split_label_index and label_base_name undo that decoration so find_device_by_label can match a
 * saved selection against the current list. The refresh functions write the unique label lists and
 * any default selections into app.audio and the App's device fields;
 * refresh_empty_sound_device_lists also keeps a rescan flag there.
 */
#include "gui/app/sound_catalogue.hpp"

#include <charconv>
#include <map>

#include "gui/app/app.hpp"

std::string trim_text(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  // Text that is empty or all whitespace gives an empty string; otherwise last is never before
  // first.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(space);
  return std::string(text.substr(first, last - first + 1));
}

const SoundDeviceSource& system_sound_devices() {
  static const SoundDeviceSource source{list_audio_devices, default_audio_device, default_stream_config,
                                        rescan_audio_devices};
  return source;
}

std::string device_label(const AudioDevice& device) {
  std::string label = device.name.value_or("");
  if (!device.description) return label;
  const auto& maker = device.description->maker;
  const auto& driver = device.description->driver;
  std::vector<std::string> parts;
  if (maker && !maker->empty()) parts.push_back(*maker);
  // A driver equal to the maker is dropped, so maker "X" and driver "X" give " (X)" rather than "
  // (X - X)".
  if (driver && !driver->empty() && (!maker || *maker != *driver)) parts.push_back(*driver);
  if (parts.empty()) return label;
  label += " (";
  for (std::size_t i = 0; i < parts.size(); ++i) label += (i ? " - " : "") + parts[i];
  return label + ")";
}

std::vector<std::string> sound_device_labels(std::span<const AudioDevice> devices) {
  std::vector<std::string> labels;
  // Unnamed devices are skipped, so a label's position need not match its device's position in the
  // list.
  for (const AudioDevice& d : devices)
    if (d.name) labels.push_back(device_label(d));
  return labels;
}

std::vector<std::string> sound_device_labels(AudioDirection direction, const SoundDeviceSource& source) {
  auto devices = source.list(direction);
  if (!devices) return {};
  return sound_device_labels(*devices);
}

std::vector<std::string> make_labels_unique(std::vector<std::string> labels) {
  std::map<std::string, std::size_t> total;
  // The first pass counts every label so the second pass knows which ones repeat. {"A","B","A"}
  // becomes {"A [1]","B","A [2]"}, and labels that occur once stay as they are.
  for (const auto& l : labels) ++total[l];
  std::map<std::string, std::size_t> seen;
  for (auto& l : labels)
    if (total[l] > 1) {
      const std::size_t copy = ++seen[l];
      l += " [" + std::to_string(copy) + "]";
    }
  return labels;
}

std::string label_base_name(std::string_view text) {
  if (auto p = text.find(" ("); p != std::string_view::npos) text = text.substr(0, p);
  if (auto p = text.find(" ["); p != std::string_view::npos) text = text.substr(0, p);
  return trim_text(text);
}

LabelIndex split_label_index(std::string_view text) {
  const std::string t = trim_text(text);
  // The last '[' and last ']' are used. "Mic (X) [2]" gives {"Mic (X)", 2}. "Mic [x]", or a number
  // too large for uint64, keeps the whole trimmed text with no index.
  const auto open = t.rfind('[');
  const auto close = t.rfind(']');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    std::string digits = trim_text(std::string_view(t).substr(open + 1, close - open - 1));
    if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
    std::uint64_t n = 0;
    const bool all_digits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    if (all_digits) {
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (ec == std::errc() && end == digits.data() + digits.size()) return {trim_text(t.substr(0, open)), n};
    }
  }
  return {t, std::nullopt};
}

std::optional<AudioDevice> find_device_by_label(std::span<const AudioDevice> devices, std::string_view text) {
  if (trim_text(text).empty() || text == default_device_selection) return std::nullopt;
  const LabelIndex split = split_label_index(text);
  // A missing index or an index of 0 counts as 1.
  const std::uint64_t k = split.index && *split.index >= 1 ? *split.index : 1;
  const std::string base = label_base_name(split.name_part);
  std::uint64_t exact = 0;
  std::vector<const AudioDevice*> candidates;
  for (const AudioDevice& d : devices) {
    // Devices without a description or a name are never matched.
    if (!d.description || !d.name) continue;
    const std::string label = trim_text(device_label(d));
    // Exact label matches are counted apart from base-name matches. For "Mic (A) [2]" with two
    // devices labelled "Mic (A)", the second one is returned at once.
    if (label == split.name_part) {
      if (++exact == k) return d;
    } else if (label_base_name(label) == base) {
      candidates.push_back(&d);
    }
  }
  // With fewer than k exact matches, the k-th device with the same base name wins, or else the
  // first such device.
  if (candidates.size() >= k) return *candidates[k - 1];
  if (!candidates.empty()) return *candidates.front();
  return std::nullopt;
}

std::optional<AudioDevice> find_device_by_label(AudioDirection direction, std::string_view text,
                                                const SoundDeviceSource& source) {
  // This check runs before listing, so an empty or default selection never queries the source.
  if (trim_text(text).empty() || text == default_device_selection) return std::nullopt;
  auto devices = source.list(direction);
  if (!devices) return std::nullopt;
  return find_device_by_label(*devices, text);
}

namespace {

void list_sound_devices(App& app, const SoundDeviceSource& source) {
  app.audio.input_device_labels = make_labels_unique(sound_device_labels(AudioDirection::Input, source));
  app.audio.output_device_labels = make_labels_unique(sound_device_labels(AudioDirection::Output, source));
  struct Selection {
    std::string App::*field;
    AudioDirection direction;
  };
  constexpr Selection selections[] = {
      {&App::audio_input_device, AudioDirection::Input},
      {&App::audio_output_device, AudioDirection::Output},
      {&App::audio_monitor_device, AudioDirection::Output},
      {&App::audio_mic_device, AudioDirection::Input},
  };
  for (const Selection& s : selections) {
    std::string& selection = app.*s.field;
    // Only empty or whitespace selections take the default device's name, so stored choices
    // survive a refresh.
    if (!trim_text(selection).empty()) continue;
    if (auto device = source.default_device(s.direction); device && device->name) selection = *device->name;
  }
}

}  // namespace

void refresh_sound_devices(App& app, const SoundDeviceSource& source) {
  if (source.rescan) source.rescan();
  list_sound_devices(app, source);
}

void refresh_empty_sound_device_lists(App& app, const SoundDeviceSource& source) {
  // Nothing is done once either list has entries. The flag limits rescans to one across repeated
  // calls, while the listing still runs on each call.
  if (!app.audio.input_device_labels.empty() || !app.audio.output_device_labels.empty()) return;
  if (!app.audio.sound_devices_rescanned_for_lists && source.rescan) source.rescan();
  app.audio.sound_devices_rescanned_for_lists = true;
  list_sound_devices(app, source);
}
