/*
 * Runs two audio bridges, each made of a capture stream that feeds a sample channel and a playback
 * stream that drains it, and reports each step as a line on stdout or stderr. update_audio_bridges
 * runs once per frame. It compares what the App wants with whether each bridge exists, then starts
 * the bridge through start_into or stops it through stop_bridge. start_bridge resolves the two
 * device selections and their default configurations. open_bridge then builds the channel, the
 * format-specific data callbacks and the two streams, and starts capture before playback. On their
 * first data callback, each stream's threads join the audio scheduling class through a
 * thread_local registration, and they leave it when the thread ends.
 */
#include "gui/app/audio_bridge.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <span>
#include <string>

#include "gui/app/app.hpp"

// Texts for the receive monitor, whose capture side is the radio input and whose playback side is
// the PC speakers. Each text ending in ": " gets the error reason appended.
const BridgeTexts rx_monitor_texts{
    .capture_device_not_found = "Périphérique de réception audio RX introuvable",
    .playback_device_not_found = "Périphérique d'écoute audio PC introuvable",
    .capture_configuration = "Erreur format entrée RX : ",
    .playback_configuration = "Erreur format sortie PC : ",
    .capture_format = "Format d'entrée RX non géré",
    .playback_format = "Format d'écoute PC non géré",
    .capture_build = "Échec d'ouverture flux capture RX : ",
    .playback_build = "Échec d'ouverture flux écoute PC : ",
    .capture_start = "Échec démarrage capture RX : ",
    .playback_start = "Échec démarrage écoute PC : ",
    .activation = "Pont audio d'écoute RX activé (Transceiver -> Haut-parleurs PC)",
    .failure = "Échec de l'activation du retour d'écoute RX : ",
    .stop = "Pont audio d'écoute RX désactivé",
    .capture_stream_error = "Erreur flux capture RX : ",
    .playback_stream_error = "Erreur flux écoute PC : ",
};

const BridgeTexts tx_injection_texts{
    .capture_device_not_found = "Microphone d'entrée PC introuvable",
    .playback_device_not_found = "Carte son Icom d'émission TX introuvable",
    .capture_configuration = "Erreur format entrée micro : ",
    .playback_configuration = "Erreur format sortie TX : ",
    .capture_format = "Format d'entrée micro non géré",
    .playback_format = "Format d'émission TX non géré",
    .capture_build = "Échec d'ouverture flux capture micro : ",
    .playback_build = "Échec d'ouverture flux émission TX : ",
    .capture_start = "Échec démarrage capture micro : ",
    .playback_start = "Échec démarrage émission TX : ",
    .activation = "Pont audio d'émission TX activé (Micro PC -> Icom TX USB)",
    .failure = "Échec de l'activation du pont d'émission TX : ",
    .stop = "Pont audio d'émission TX désactivé",
    .capture_stream_error = "Erreur flux capture micro : ",
    .playback_stream_error = "Erreur flux émission TX : ",
};

namespace {

// The flush after every line makes messages appear at once, even when the stream is buffered.
void print_line(std::FILE* stream, std::string_view text) {
  fmt::print(stream, "{}\n", text);
  std::fflush(stream);
}

// Held by the stream thread from its first data callback to its end.
struct ProAudioRegistration {
  // This stays empty when joining failed, so the destructor never leaves a class it never joined.
  std::optional<AudioThreadClass> joined;
  ProAudioRegistration() {
    if (auto r = register_pro_audio_thread()) joined = *r;
  }
  ~ProAudioRegistration() {
    if (joined && leave_audio_thread_class(*joined))
      print_line(stdout, "Windows MMCSS: Thread libere et sorti du mode multimedial.");
  }
};

// A thread_local is constructed on its first use in each thread and destroyed when that thread
// ends. Each audio thread therefore registers only once, on its first callback, and later calls
// cost nothing.
void enter_pro_audio_once() { thread_local ProAudioRegistration registration; }

template <class S>
CaptureCallback capture_for(SampleSender sender) {
  // Each sample is turned into a float before it is sent. For example, an int16 value of 16384
  // becomes about 0.5, and a uint16 value of 32767 becomes 0.
  return std::function<void(std::span<const S>)>([sender = std::move(sender)](std::span<const S> samples) {
    enter_pro_audio_once();
    for (S s : samples) (void)sender.send(sample_to_float(s));  // a channel without receiver: ignored
  });
}

template <class S>
PlaybackCallback playback_for(std::shared_ptr<SampleReceiver> receiver) {
  // Holding the receiver through a shared_ptr lets std::function copy the lambda while every copy
  // reads from the same receiver.
  return std::function<void(std::span<S>)>([receiver = std::move(receiver)](std::span<S> slots) {
    enter_pro_audio_once();
    for (S& slot : slots) {
      // try_recv does not wait. An empty channel fills the slot with silence (32767 for uint16,
      // zero otherwise), so the output never stalls behind capture.
      const std::optional<float> x = receiver->try_recv();
      slot = x ? float_to_sample<S>(*x) : silence_sample<S>;
    }
  });
}

// The prefix is a string_view into the static text tables, so it stays valid for the whole life of
// the stream.
StreamErrorCallback error_line(std::string_view prefix) {
  return [prefix](const std::string& error) { print_line(stderr, std::string(prefix) + error); };
}

std::optional<AudioDevice> resolve(std::string_view selection, AudioDirection direction,
                                   const SoundDeviceSource& source) {
  // A selection that is blank after trimming, or that equals the default label, picks the system
  // default. Any other selection is looked up by its label, and a label with no match yields
  // nullopt, which is then reported as a device that was not found.
  if (trim_text(selection).empty() || selection == default_device_selection) return source.default_device(direction);
  return find_device_by_label(direction, selection, source);
}

// On failure the field is left untouched (it is null when called from update_audio_bridges), so
// the next frame tries the start again.
void start_into(std::unique_ptr<AudioBridge>& field, const BridgeTexts& texts, std::string_view capture_selection,
                std::string_view playback_selection, const SoundDeviceSource& source) {
  auto bridge = start_bridge(texts, capture_selection, playback_selection, source);
  if (!bridge) {
    print_line(stderr, std::string(texts.failure) + bridge.error());
    return;
  }
  field = std::move(*bridge);
  print_line(stdout, texts.activation);
}

}  // namespace

// Success and failure are both logged, and the result is returned so the caller can leave the
// class later.
Result<AudioThreadClass> register_pro_audio_thread() {
  auto joined = join_audio_thread_class();
  if (joined)
    print_line(stdout, "Windows MMCSS: Thread associe a la classe \"Pro Audio\" avec succes.");
  else
    print_line(stderr, "Windows MMCSS: Echec de l'association (avrt.dll). Erreur: " + joined.error());
  return joined;
}

// Any format other than these three gives nullopt, which open_bridge reports as an unsupported
// capture format.
std::optional<CaptureCallback> bridge_capture_callback(SampleFormat format, SampleSender sender) {
  switch (format) {
    case SampleFormat::I16: return capture_for<std::int16_t>(std::move(sender));
    case SampleFormat::U16: return capture_for<std::uint16_t>(std::move(sender));
    case SampleFormat::F32: return capture_for<float>(std::move(sender));
    default: return std::nullopt;
  }
}

std::optional<PlaybackCallback> bridge_playback_callback(SampleFormat format,
                                                         std::shared_ptr<SampleReceiver> receiver) {
  switch (format) {
    case SampleFormat::I16: return playback_for<std::int16_t>(std::move(receiver));
    case SampleFormat::U16: return playback_for<std::uint16_t>(std::move(receiver));
    case SampleFormat::F32: return playback_for<float>(std::move(receiver));
    default: return std::nullopt;
  }
}

Result<std::unique_ptr<AudioBridge>> open_bridge(const BridgeTexts& texts, const AudioDevice& capture_device,
                                                 const StreamConfig& capture_config,
                                                 const AudioDevice& playback_device,
                                                 const StreamConfig& playback_config) {
  auto bridge = std::make_unique<AudioBridge>();  // dropped on a failure: playback, then capture
  // A single channel holding sample_channel_capacity samples. Its sender goes into the capture
  // callback and its receiver into the playback callback. The bridge keeps the channel itself so
  // that stop_bridge can close it.
  SampleChannelEnds ends = make_sample_channel(sample_channel_capacity);
  bridge->channel = ends.channel;

  // The capture stream is fully built before the playback format is checked. Any failure returns
  // early, and the partly built bridge is destroyed.
  auto on_capture = bridge_capture_callback(capture_config.format, std::move(ends.sender));
  if (!on_capture) return fail(std::string(texts.capture_format));
  auto capture = build_input_stream(capture_device, capture_config, std::move(*on_capture),
                                    error_line(texts.capture_stream_error));
  if (!capture) return fail(std::string(texts.capture_build) + capture.error());
  bridge->capture = std::move(*capture);

  auto receiver = std::make_shared<SampleReceiver>(std::move(ends.receiver));
  auto on_playback = bridge_playback_callback(playback_config.format, std::move(receiver));
  if (!on_playback) return fail(std::string(texts.playback_format));
  auto playback = build_output_stream(playback_device, playback_config, std::move(*on_playback),
                                      error_line(texts.playback_stream_error));
  if (!playback) return fail(std::string(texts.playback_build) + playback.error());
  bridge->playback = std::move(*playback);

  // Capture starts first. If playback then fails to start, destroying the bridge also ends the
  // capture that is already running.
  if (auto r = bridge->capture->play(); !r) return fail(std::string(texts.capture_start) + r.error());
  if (auto r = bridge->playback->play(); !r) return fail(std::string(texts.playback_start) + r.error());
  return bridge;
}

Result<std::unique_ptr<AudioBridge>> start_bridge(const BridgeTexts& texts, std::string_view capture_selection,
                                                  std::string_view playback_selection,
                                                  const SoundDeviceSource& source) {
  // Both selections are resolved before either is checked, so a missing capture device is reported
  // ahead of a missing playback device.
  const auto capture_device = resolve(capture_selection, AudioDirection::Input, source);
  const auto playback_device = resolve(playback_selection, AudioDirection::Output, source);
  if (!capture_device) return fail(std::string(texts.capture_device_not_found));
  if (!playback_device) return fail(std::string(texts.playback_device_not_found));
  // Each device's default configuration is used, and its sample format decides which callback type
  // is chosen.
  auto capture_config = source.default_config(*capture_device, AudioDirection::Input);
  if (!capture_config) return fail(std::string(texts.capture_configuration) + capture_config.error());
  auto playback_config = source.default_config(*playback_device, AudioDirection::Output);
  if (!playback_config) return fail(std::string(texts.playback_configuration) + playback_config.error());
  return open_bridge(texts, *capture_device, *capture_config, *playback_device, *playback_config);
}

void stop_bridge(std::unique_ptr<AudioBridge>& field, const BridgeTexts& texts) {
  if (!field) return;
  // Moving the bridge out first leaves the caller's pointer null, so the bridge already counts as
  // absent while it is being torn down.
  std::unique_ptr<AudioBridge> bridge = std::move(field);
  // A capture callback waiting on a full channel would hold up its stream's
  // pause: the closed channel lets it return first.
  bridge->close_channel();
  // Errors from pause are ignored. Both streams are paused before either is released, and playback
  // is released before capture.
  if (bridge->capture) (void)bridge->capture->pause();
  if (bridge->playback) (void)bridge->playback->pause();
  print_line(stdout, texts.stop);
  bridge->playback.reset();
  bridge->capture.reset();
}

bool rx_monitor_wanted(const App& app) {
  // The receive monitor is wanted only while the radio is receiving, and injection only while it
  // is transmitting, so the two are never wanted in the same frame.
  return app.link.connected && app.link.synced && app.rx_audio_monitor && !app.is_transmitting;
}

bool tx_injection_wanted(const App& app) {
  return app.link.connected && app.link.synced && app.vfo().is_data_mode && app.is_transmitting;
}

// The receive bridge is handled before the transmit bridge. When the radio starts transmitting in
// data mode, the same call first stops the monitor and then starts the injection.
void update_audio_bridges(App& app, const SoundDeviceSource& source) {
  const bool rx = rx_monitor_wanted(app);
  // For receive, the capture device is audio_input_device and the playback device is
  // audio_monitor_device. For transmit, they are audio_mic_device and audio_output_device.
  if (rx && !app.audio.rx_monitor_bridge)
    start_into(app.audio.rx_monitor_bridge, rx_monitor_texts, app.audio_input_device, app.audio_monitor_device, source);
  else if (!rx && app.audio.rx_monitor_bridge)
    stop_rx_monitor_bridge(app);
  const bool tx = tx_injection_wanted(app);
  if (tx && !app.audio.tx_injection_bridge)
    start_into(app.audio.tx_injection_bridge, tx_injection_texts, app.audio_mic_device, app.audio_output_device,
               source);
  else if (!tx && app.audio.tx_injection_bridge)
    stop_tx_injection_bridge(app);
}

// These wrappers stop one bridge with its own texts. With no bridge present they do nothing.
void stop_rx_monitor_bridge(App& app) { stop_bridge(app.audio.rx_monitor_bridge, rx_monitor_texts); }
void stop_tx_injection_bridge(App& app) { stop_bridge(app.audio.tx_injection_bridge, tx_injection_texts); }
