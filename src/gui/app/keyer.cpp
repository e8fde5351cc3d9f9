/*
 * Runs the call launcher's transmit and listen loop and picks the output device its sound plays
 * on. keyer_device_label builds the selector's texts through keyer_device_items, and
 * keyer_device_index turns a chosen text back into a device, which start_playback opens through
 * find_keyer_output_device. keyer_tick is called once a frame and steps a machine of three phases
 * (Starting, Transmitting, Listening) kept in app.keyer. Each phase keys or unkeys the radio
 * through send_when_open and stamps the change locally. stop_keyer is the one way out, reached
 * from the stop button or when is_transmitting stops matching the phase.
 */
#include "gui/app/keyer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "gui/app/radio_commands.hpp"
#include "gui/app/sound_catalogue.hpp"

using namespace std::chrono_literals;

namespace {

// While the loop runs, each tick asks for another frame within 50 ms, so a phase end is seen at
// most about that late even when nothing else happens.
constexpr auto tick_repaint = 50ms;

// Lowers ASCII letters only; every other byte, multibyte UTF-8 included, passes through unchanged,
// so the name test below ignores case for A to Z alone.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A device the call launcher can name: name and description both readable.
bool labelled(const AudioDevice& device) { return device.name && device.description; }

// Every call goes straight to the platform audio functions for the output direction; a null device
// opens the default stream.
struct SystemKeyerSound final : KeyerSound {
  Result<std::vector<AudioDevice>> output_devices() override { return list_audio_devices(AudioDirection::Output); }
  std::optional<AudioDevice> default_output_device() override { return default_audio_device(AudioDirection::Output); }
  Result<PlaybackStream> open_stream(const AudioDevice* device) override {
    return device ? PlaybackStream::open(*device) : PlaybackStream::open_default();
  }
  void rescan() override { rescan_audio_devices(); }
};

// The selection is capped at the last slot, so an index out of range reads that slot instead of
// reading past the array: with four slots, a selection of 7 uses slot 3.
const KeyerSlot& current_slot(const App& app) {
  return app.keyer.keyer_slots[std::min(app.keyer.keyer_selected_slot, keyer_slot_count - 1)];
}

// Opens the stream, the file and its decoder; the failure's warning text, if any.
std::optional<std::string> start_playback(App& app, KeyerSound& sound, const std::string& path) {
  // When the chosen text resolves to nothing (unknown text, no match, failed listing), playback
  // opens the default stream instead of failing.
  const auto device = find_keyer_output_device(sound, app.keyer.keyer_chosen_device);
  auto stream = device ? open_keyer_sink(sound, *device) : sound.open_stream(nullptr);
  // Each failure path drops the previous player as well, so no sound from an earlier phase and no
  // half-built playback is left behind.
  if (!stream) {
    app.keyer.keyer_player.reset();
    return "Initialisation de la carte son échouée : " + stream.error();
  }
  // Cleared as soon as the stream opens, even in repeat phases that report nothing, so an old
  // warning goes once the sound card works again.
  app.keyer.keyer_warning.reset();
  auto player = std::make_unique<AudioPlayer>(stream->mixer());
  player->set_volume(1.0f);
  auto file = AudioFile::open(path);  // the path exactly as written
  if (!file) {
    app.keyer.keyer_player.reset();
    return "Fichier audio introuvable : " + file.error();
  }
  // Opening probes the first frames here; the rest decodes on the player's thread.
  auto source = Mp3Source::open(std::move(*file), player->source_format());
  if (!source) {
    app.keyer.keyer_player.reset();
    return "Erreur décodage MP3 : " + source.error();
  }
  player->append(std::move(*source));
  // Stream and player are kept in one object, so resetting keyer_player ends both together.
  app.keyer.keyer_player = std::make_unique<KeyerPlayback>(KeyerPlayback{std::move(*stream), std::move(player)});
  return std::nullopt;
}

// Phase, start and length are set first. DATA is turned on before PTT, and each step is stamped so
// the radio's echoes wait out the hold-off. report_failures is true only for the phase that
// follows Starting; later phases play without setting a warning.
void begin_transmit_phase(App& app, KeyerSound& sound, Instant now, bool report_failures) {
  const KeyerSlot& slot = current_slot(app);
  app.keyer.keyer_phase = KeyerPhase::Transmitting;
  app.keyer.keyer_phase_start = now;
  // A duration that is NaN or not positive gives 0, so the next tick ends the phase at once.
  app.keyer.keyer_phase_length = keyer_phase_length_of(slot.duration);
  if (slot.data_mode) {
    app.vfo().is_data_mode = true;
    stamp_local_change(app, now);
    send_when_open(app, RadioCommand::SetDataMode{1});
  }
  app.is_transmitting = true;
  stamp_local_change(app, now);
  send_when_open(app, RadioCommand::SetPtt{1});

  // A path that is only whitespace counts as empty, and the radio stays keyed for the whole length
  // with nothing played.
  if (trim_text(slot.mp3_path).empty()) return;  // a silent transmit phase
  // A failed playback never unkeys: the phase runs its length in silence.
  if (auto warning = start_playback(app, sound, slot.mp3_path); warning && report_failures)
    app.keyer.keyer_warning = std::move(*warning);
}

}  // namespace

// A function-local static: one instance for the process, built on the first call.
KeyerSound& system_keyer_sound() {
  static SystemKeyerSound sound;
  return sound;
}

// --- Device labels and lookup ------------------------------------------------------

std::string keyer_device_label(const AudioDevice& device) {
  // With name "Out", maker "M" and driver "D" this gives "Out (M - D)"; with only "D" it gives
  // "Out (D)"; with neither, "Out".
  if (!labelled(device)) return {};
  const std::string maker = device.description->maker.value_or("");
  const std::string driver = device.description->driver.value_or("");
  if (!maker.empty() && !driver.empty()) return fmt::format("{} ({} - {})", *device.name, maker, driver);
  if (!maker.empty() || !driver.empty()) return fmt::format("{} ({})", *device.name, maker.empty() ? driver : maker);
  return *device.name;
}

// copies counts the earlier uses of each label. Two devices labelled "Out" give "Out" and then
// "Out [1]". Unlabelled devices are skipped. A failed listing leaves only the automatic item.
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

// Exact label matches are counted in list order, and the index-th one is returned. Labels that
// only share label_base_name become candidates, used when the exact matches run out: the index-th
// candidate if there is one, else the first. With two devices labelled "Out", the text "Out [1]"
// returns the second; with one "Out" and no candidates it returns nothing.
std::optional<std::size_t> keyer_device_index(std::span<const AudioDevice> devices, std::string_view text) {
  if (trim_text(text).empty()) return std::nullopt;
  const LabelIndex target = split_label_index(text);
  // The selector's "[n]" counts the copies after the first: no index is the first copy.
  const std::uint64_t index = target.index.value_or(0);
  const std::string target_base = label_base_name(target.name_part);
  std::uint64_t exact = 0;
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (!labelled(devices[i])) continue;
    // Trimmed before the comparison, so whitespace around a device's label does not stop it
    // matching.
    const std::string label = trim_text(keyer_device_label(devices[i]));
    if (label == target.name_part) {
      if (exact++ == index) return i;
    } else if (label_base_name(label) == target_base) {
      candidates.push_back(i);
    }
  }
  if (candidates.size() > index) return candidates[index];
  if (!candidates.empty()) return candidates.front();
  return std::nullopt;
}

// The first match in list order wins. The test looks for substrings in the lowered name, so "USB
// Audio CODEC" matches through "codec". A device without a readable description is skipped even
// when its name can be read.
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

// Unlike keyer_device_label, this needs neither part: a missing name shows as empty, and a missing
// description or maker leaves the bare name.
std::string keyer_display_name(const AudioDevice& device) {
  const std::string name = device.name.value_or("");
  const std::string maker = device.description ? device.description->maker.value_or("") : "";
  return maker.empty() ? name : fmt::format("{} ({})", name, maker);
}

// A failed listing and no match both give nothing; the device returned comes from the listing made
// in this call.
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

// Tries the automatic or manual choice first. When it resolves to nothing, it falls back to the
// system default and then to the no-device text, which fits start_playback opening the default
// stream in the same case.
void refresh_routing_status(App& app, KeyerSound& sound) {
  if (app.keyer.keyer_chosen_device == keyer_automatic_device) {
    if (const auto icom = find_icom_output_device(sound)) {
      app.keyer.keyer_route_status = "Auto (Icom) : " + keyer_display_name(*icom);
      return;
    }
  } else if (const auto chosen = find_keyer_output_device(sound, app.keyer.keyer_chosen_device)) {
    app.keyer.keyer_route_status = "Manuel : " + keyer_display_name(*chosen);
    return;
  }
  if (const auto fallback = sound.default_output_device()) {
    app.keyer.keyer_route_status = "Système (Défaut) : " + keyer_display_name(*fallback);
    return;
  }
  app.keyer.keyer_route_status = "Aucune carte son détectée !";
}

// --- The loop -----------------------------------------------------------------------------

std::chrono::nanoseconds keyer_phase_length_of(float seconds) {
  // NaN, both infinities, zero and negative values all give 0; anything else is capped at 86400 s
  // before the cast. For example, 2.5 gives 2500000000 ns.
  if (!std::isfinite(seconds) || seconds <= 0) return 0ns;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(std::min<double>(seconds, 86400.0)));
}

// NaN goes to the low end, and because NaN never equals itself this counts as a change. Both
// fields are clamped before the results are combined, so a change to the duration never skips the
// interval: a duration of 0.5 becomes 1.0 and an interval of 200 becomes 120, returning true.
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

// Only sets state; nothing is sent until the next tick finds Starting and opens a transmit phase
// that reports failures.
void start_keyer(App& app) {
  app.keyer.keyer_running = true;
  app.keyer.keyer_phase = KeyerPhase::Starting;
}

// Sends PTT off and then DATA off even when already idle. It clears DATA on the current VFO
// whatever the slot asked for, and returns the phase to Starting so a later start keys the radio
// first.
void stop_keyer(App& app, Instant now) {
  app.keyer.keyer_running = false;
  app.keyer.keyer_phase = KeyerPhase::Starting;
  app.keyer.keyer_player.reset();  // the sound stops at once
  app.vfo().is_data_mode = false;
  app.is_transmitting = false;
  stamp_local_change(app, now);
  send_when_open(app, RadioCommand::SetPtt{0});
  send_when_open(app, RadioCommand::SetDataMode{0});
}

void keyer_tick(App& app, RepaintContext& repaint, KeyerSound& sound, Instant now) {
  if (!app.keyer.keyer_running) return;
  repaint.request_repaint_after(tick_repaint);  // the loop moves on while nothing else happens
  // A phase start later than now reads as zero elapsed time instead of a negative one.
  const auto elapsed = std::max(ClockDuration::zero(), now - app.keyer.keyer_phase_start);
  switch (app.keyer.keyer_phase) {
    case KeyerPhase::Starting:
      begin_transmit_phase(app, sound, now, true);
      return;
    case KeyerPhase::Transmitting:
      // Any end of transmit the loop did not make stops the whole loop.
      if (!app.is_transmitting) {  // the radio, the operator or a panel ended it
        stop_keyer(app, now);
        return;
      }
      if (elapsed < app.keyer.keyer_phase_length) return;
      // A file shorter than the phase leaves silence while PTT stays held until this point.
      app.keyer.keyer_player.reset();  // a longer file is cut here
      app.keyer.keyer_phase = KeyerPhase::Listening;
      app.keyer.keyer_phase_start = now;
      app.keyer.keyer_phase_length = keyer_phase_length_of(current_slot(app).interval);
      app.is_transmitting = false;  // DATA stays on while listening
      stamp_local_change(app, now);
      send_when_open(app, RadioCommand::SetPtt{0});
      return;
    case KeyerPhase::Listening:
      if (app.is_transmitting) {  // someone keyed the radio
        stop_keyer(app, now);
        return;
      }
      // With duration 5 and interval 10: key at t, unkey at the first tick at or after t+5, and
      // key again 10 s after the unkey. report_failures false keeps a file that always fails from
      // setting the warning on every cycle.
      if (elapsed >= app.keyer.keyer_phase_length) begin_transmit_phase(app, sound, now, false);
      return;
  }
}
