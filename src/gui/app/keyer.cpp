#include "gui/app/keyer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "gui/app/link.hpp"

using namespace std::chrono_literals;

namespace {

constexpr auto tick_repaint = 50ms;

std::string_view trim(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A device the call launcher can name: name and description both readable.
bool labelled(const AudioDevice& device) { return device.name && device.description; }

// "Name [N]": the index N and the name part before the bracket. Without a
// readable index the whole text is the name part and the index is 0.
struct IndexedName {
  std::string_view name;
  std::size_t index = 0;
};
IndexedName split_index(std::string_view text) {
  const auto open = text.rfind('[');
  const auto close = text.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || open > close) return {text, 0};
  std::string_view digits = trim(text.substr(open + 1, close - open - 1));
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {text, 0};
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return {text, 0};
  return {trim(text.substr(0, open)), n};
}

struct SystemKeyerSound final : KeyerSound {
  Result<std::vector<AudioDevice>> output_devices() override { return list_audio_devices(AudioDirection::Output); }
  std::optional<AudioDevice> default_output_device() override { return default_audio_device(AudioDirection::Output); }
  Result<PlaybackStream> open_stream(const AudioDevice* device) override {
    return device ? PlaybackStream::open(*device) : PlaybackStream::open_default();
  }
};

void send_when_connected(App& app, RadioCommand command) {
  if (app.connected && app.command_sender) send_command(app, std::move(command));
}

const KeyerSlot& current_slot(const App& app) {
  return app.keyer_slots[std::min(app.keyer_selected_slot, keyer_slot_count - 1)];
}

// Opens the stream, the file and its decoder; the failure's warning text, if any.
std::optional<std::string> start_playback(App& app, KeyerSound& sound, const std::string& path) {
  const auto device = find_keyer_output_device(sound, app.keyer_chosen_device);
  auto stream = device ? open_keyer_sink(sound, *device) : sound.open_stream(nullptr);
  if (!stream) {
    app.keyer_player.reset();
    return "Initialisation de la carte son échouée : " + stream.error();
  }
  app.keyer_warning.reset();
  auto player = std::make_unique<AudioPlayer>(stream->mixer());
  player->set_volume(1.0f);
  auto file = AudioFile::open(path);  // the path exactly as written
  if (!file) {
    app.keyer_player.reset();
    return "Fichier audio introuvable : " + file.error();
  }
  // Opening probes the first frames here; the rest decodes on the player's thread.
  auto source = Mp3Source::open(std::move(*file), player->source_format());
  if (!source) {
    app.keyer_player.reset();
    return "Erreur décodage MP3 : " + source.error();
  }
  player->append(std::move(*source));
  app.keyer_player = std::make_unique<KeyerPlayback>(KeyerPlayback{std::move(*stream), std::move(player)});
  return std::nullopt;
}

void begin_transmit_phase(App& app, KeyerSound& sound, Instant now, bool report_failures) {
  const KeyerSlot& slot = current_slot(app);
  app.keyer_phase = KeyerPhase::Transmitting;
  app.keyer_phase_start = now;
  app.keyer_phase_length = keyer_phase_length_of(slot.duration);
  if (slot.data_mode) {
    app.is_data_mode = true;
    app.last_local_change = now;
    send_when_connected(app, RadioCommand::SetDataMode{1});
  }
  app.is_transmitting = true;
  app.last_local_change = now;
  send_when_connected(app, RadioCommand::SetPtt{1});

  if (trim(slot.mp3_path).empty()) return;  // a silent transmit phase
  // A failed playback never unkeys: the phase runs its length in silence.
  if (auto warning = start_playback(app, sound, slot.mp3_path); warning && report_failures)
    app.keyer_warning = std::move(*warning);
}

}  // namespace

KeyerSound& system_keyer_sound() {
  static SystemKeyerSound sound;
  return sound;
}

// --- Device labels and lookup ------------------------------------------------------

std::string keyer_device_label(const AudioDevice& device) {
  if (!labelled(device)) return {};
  const std::string maker = device.description->maker.value_or("");
  const std::string driver = device.description->driver.value_or("");
  if (!maker.empty() && !driver.empty()) return fmt::format("{} ({} - {})", *device.name, maker, driver);
  if (!maker.empty() || !driver.empty()) return fmt::format("{} ({})", *device.name, maker.empty() ? driver : maker);
  return *device.name;
}

std::vector<std::string> keyer_device_items(const Result<std::vector<AudioDevice>>& devices) {
  std::vector<std::string> items{std::string(keyer_automatic_device)};
  if (!devices) return items;
  std::map<std::string, std::size_t> copies;
  for (const AudioDevice& d : *devices) {
    if (!labelled(d)) continue;
    std::string label = keyer_device_label(d);
    const std::size_t earlier = copies[label]++;
    items.push_back(earlier == 0 ? std::move(label) : fmt::format("{} [{}]", label, earlier));
  }
  return items;
}

std::string keyer_base_device_name(std::string_view text) {
  if (const auto at = text.find(" ("); at != std::string_view::npos) text = text.substr(0, at);
  if (const auto at = text.find(" ["); at != std::string_view::npos) text = text.substr(0, at);
  return std::string(trim(text));
}

std::optional<std::size_t> keyer_device_index(std::span<const AudioDevice> devices, std::string_view text) {
  const std::string_view wanted = trim(text);
  if (wanted.empty()) return std::nullopt;
  const IndexedName target = split_index(wanted);
  const std::string target_base = keyer_base_device_name(target.name);
  std::size_t exact = 0;
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (!labelled(devices[i])) continue;
    const std::string label(trim(keyer_device_label(devices[i])));
    if (label == target.name) {
      if (exact++ == target.index) return i;
    } else if (keyer_base_device_name(label) == target_base) {
      candidates.push_back(i);
    }
  }
  if (candidates.size() > target.index) return candidates[target.index];
  if (!candidates.empty()) return candidates.front();
  return std::nullopt;
}

std::optional<std::size_t> icom_device_index(std::span<const AudioDevice> devices) {
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (!labelled(devices[i])) continue;
    const std::string name = lower(*devices[i].name);
    if (name.find("codec") != std::string::npos || name.find("icom") != std::string::npos ||
        name.find("7300") != std::string::npos)
      return i;
  }
  return std::nullopt;
}

std::string keyer_display_name(const AudioDevice& device) {
  const std::string name = device.name.value_or("");
  const std::string maker = device.description ? device.description->maker.value_or("") : "";
  return maker.empty() ? name : fmt::format("{} ({})", name, maker);
}

std::optional<AudioDevice> find_icom_output_device(KeyerSound& sound) {
  const auto devices = sound.output_devices();
  if (!devices) return std::nullopt;
  const auto i = icom_device_index(*devices);
  if (!i) return std::nullopt;
  return (*devices)[*i];
}

std::optional<AudioDevice> find_keyer_output_device(KeyerSound& sound, std::string_view text) {
  if (text == keyer_automatic_device) return find_icom_output_device(sound);
  const auto devices = sound.output_devices();
  if (!devices) return std::nullopt;
  const auto i = keyer_device_index(*devices, text);
  if (!i) return std::nullopt;
  return (*devices)[*i];
}

Result<PlaybackStream> open_keyer_sink(KeyerSound& sound, const AudioDevice& device) {
  return sound.open_stream(&device);
}

void refresh_routing_status(App& app, KeyerSound& sound) {
  if (app.keyer_chosen_device == keyer_automatic_device) {
    if (const auto icom = find_icom_output_device(sound)) {
      app.keyer_route_status = "Auto (Icom) : " + keyer_display_name(*icom);
      return;
    }
  } else if (const auto chosen = find_keyer_output_device(sound, app.keyer_chosen_device)) {
    app.keyer_route_status = "Manuel : " + keyer_display_name(*chosen);
    return;
  }
  if (const auto fallback = sound.default_output_device()) {
    app.keyer_route_status = "Système (Défaut) : " + keyer_display_name(*fallback);
    return;
  }
  app.keyer_route_status = "Aucune carte son détectée !";
}

// --- The loop -----------------------------------------------------------------------------

std::chrono::nanoseconds keyer_phase_length_of(float seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0ns;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(std::min<double>(seconds, 86400.0)));
}

bool clamp_keyer_slot(KeyerSlot& slot) {
  auto clamp = [](float& value, float low, float high) {
    const float wanted = std::isnan(value) ? low : std::clamp(value, low, high);
    if (wanted == value) return false;
    value = wanted;
    return true;
  };
  const bool duration = clamp(slot.duration, keyer_duration_min, keyer_duration_max);
  const bool interval = clamp(slot.interval, keyer_interval_min, keyer_interval_max);
  return duration || interval;
}

void start_keyer(App& app) {
  app.keyer_running = true;
  app.keyer_phase = KeyerPhase::Starting;
}

void stop_keyer(App& app, Instant now) {
  app.keyer_running = false;
  app.keyer_phase = KeyerPhase::Starting;
  app.keyer_player.reset();  // the sound stops at once
  app.is_data_mode = false;
  app.is_transmitting = false;
  app.last_local_change = now;
  send_when_connected(app, RadioCommand::SetPtt{0});
  send_when_connected(app, RadioCommand::SetDataMode{0});
}

void keyer_tick(App& app, RepaintContext& repaint, KeyerSound& sound, Instant now) {
  if (!app.keyer_running) return;
  repaint.request_repaint_after(tick_repaint);  // the loop moves on while nothing else happens
  const auto elapsed = std::max(ClockDuration::zero(), now - app.keyer_phase_start);
  switch (app.keyer_phase) {
    case KeyerPhase::Starting:
      begin_transmit_phase(app, sound, now, true);
      return;
    case KeyerPhase::Transmitting:
      if (!app.is_transmitting) {  // the radio, the operator or a panel ended it
        stop_keyer(app, now);
        return;
      }
      if (elapsed < app.keyer_phase_length) return;
      app.keyer_player.reset();  // a longer file is cut here
      app.keyer_phase = KeyerPhase::Listening;
      app.keyer_phase_start = now;
      app.keyer_phase_length = keyer_phase_length_of(current_slot(app).interval);
      app.is_transmitting = false;  // DATA stays on while listening
      app.last_local_change = now;
      send_when_connected(app, RadioCommand::SetPtt{0});
      return;
    case KeyerPhase::Listening:
      if (app.is_transmitting) {  // someone keyed the radio
        stop_keyer(app, now);
        return;
      }
      if (elapsed >= app.keyer_phase_length) begin_transmit_phase(app, sound, now, false);
      return;
  }
}
