// What the sound layer costs the GUI thread, on the JACK dummy server (the
// test command's, or a private one started here): a transmit phase start of
// the call launcher (device lookup, stream opening, file probing), its end
// (the stream released), the communication settings window's device listing
// (with its re-scan, and from the kept devices), and the start of a bridge
// whose capture device is missing, which the frame retries every frame while
// the bridge is wanted.
#include <benchmark/benchmark.h>

#include <string>

#include "gui/app/audio_bridge.hpp"
#include "gui/app/keyer.hpp"
#include "gui/app/sound_catalogue.hpp"
#include "support/jack_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_audio_files.hpp"

namespace {

const std::string jack_device = "system (JACK Audio Connection Kit)";

struct NoRepaint final : RepaintContext {
  void request_repaint() override {}
  void request_repaint_after(std::chrono::milliseconds) override {}
};

bool have_jack(benchmark::State& state) {
  if (JackServer::instance().ok()) return true;
  state.SkipWithError(("no JACK dummy server: " + JackServer::instance().problem()).c_str());
  return false;
}

// A slot with a two-second tone on the JACK device, as the operator sets it.
struct KeyerBench {
  KeyerBench() {
    write_tone_mp3("appel.mp3", 2.0);
    app.keyer.keyer_slots[0].mp3_path = "appel.mp3";
    app.keyer.keyer_chosen_device = jack_device;
  }
  TempDir dir;
  App app;
  NoRepaint ui;
};

void BM_KeyerTransmitPhaseStart(benchmark::State& state) {
  if (!have_jack(state)) return;
  KeyerBench b;
  for (auto _ : state) {
    start_keyer(b.app);
    keyer_tick(b.app, b.ui, system_keyer_sound(), b.app.clock->now());
    state.PauseTiming();
    if (!b.app.keyer.keyer_player) state.SkipWithError(b.app.keyer.keyer_warning.value_or("no playback").c_str());
    stop_keyer(b.app, b.app.clock->now());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KeyerTransmitPhaseStart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyerTransmitPhaseEnd(benchmark::State& state) {
  if (!have_jack(state)) return;
  KeyerBench b;
  for (auto _ : state) {
    state.PauseTiming();
    start_keyer(b.app);
    keyer_tick(b.app, b.ui, system_keyer_sound(), b.app.clock->now());
    state.ResumeTiming();
    stop_keyer(b.app, b.app.clock->now());
  }
}
BENCHMARK(BM_KeyerTransmitPhaseEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// The listing the settings window makes when it is drawn with empty lists,
// the four selections empty so that each asks for the system default.
void BM_SettingsWindowListing(benchmark::State& state) {
  if (!have_jack(state)) return;
  App app;
  for (auto _ : state) {
    app.audio_input_device.clear();
    app.audio_output_device.clear();
    app.audio_monitor_device.clear();
    app.audio_mic_device.clear();
    refresh_sound_devices(app);
    benchmark::DoNotOptimize(app.audio.input_device_labels.data());
  }
}
BENCHMARK(BM_SettingsWindowListing)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same listing from the devices the sound layer kept, with no re-scan: what
// each later frame of the window costs while both lists stay empty, and any
// listing while a stream is open.
void BM_SettingsWindowListingFromKeptDevices(benchmark::State& state) {
  if (!have_jack(state)) return;
  SoundDeviceSource kept = system_sound_devices();
  kept.rescan = nullptr;
  App app;
  for (auto _ : state) {
    app.audio_input_device.clear();
    app.audio_output_device.clear();
    app.audio_monitor_device.clear();
    app.audio_mic_device.clear();
    refresh_sound_devices(app, kept);
    benchmark::DoNotOptimize(app.audio.input_device_labels.data());
  }
}
BENCHMARK(BM_SettingsWindowListingFromKeptDevices)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FailedBridgeStart(benchmark::State& state) {
  if (!have_jack(state)) return;
  for (auto _ : state) {
    auto bridge = start_bridge(rx_monitor_texts, "Carte absente (USB)", jack_device);
    if (bridge) state.SkipWithError("the missing device was found");
  }
}
BENCHMARK(BM_FailedBridgeStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
