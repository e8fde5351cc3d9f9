// Disconnecting and leaving stop the audio bridges.
#include <gtest/gtest.h>

#include "gui/app/app.hpp"
#include "gui/app/audio_bridge.hpp"
#include "gui/app/link.hpp"
#include "gui/app/settings_keys.hpp"
#include "platform/audio_devices.hpp"
#include "support/captured_output.hpp"
#include "support/jack_server.hpp"
#include "support/temp_dir.hpp"

TEST(AudioLink, DisconnectingStopsTheRunningBridge) {
  SKIP_WITHOUT_JACK();
  App app;
  app.link.connected = app.link.synced = app.rx_audio_monitor = true;
  auto captured = capture_stdout();
  update_audio_bridges(app);
  ASSERT_TRUE(app.audio.rx_monitor_bridge);
  disconnect_radio(app);
  update_audio_bridges(app);  // no longer connected: nothing starts again
  const std::string out = captured.take();
  EXPECT_FALSE(app.audio.rx_monitor_bridge);
  EXPECT_NE(out.find("Pont audio d'écoute RX désactivé\n"), std::string::npos);
  EXPECT_EQ(out.find("Pont audio d'écoute RX activé"), out.rfind("Pont audio d'écoute RX activé"));
}

// The settings are written while the bridge still runs; then the bridge
// stops and PortAudio is terminated, so the next listing starts it again.
TEST(AudioLink, LeavingSavesEverySettingThenStopsTheBridgeAndPortAudio) {
  SKIP_WITHOUT_JACK();
  TempDir dir;
  App app = build_app();  // the database made, as at a start
  app.link.connected = app.link.synced = app.vfo().is_data_mode = app.is_transmitting = true;
  app.audio_mic_device = "Par défaut";
  auto captured = capture_stdout();
  update_audio_bridges(app);
  ASSERT_TRUE(app.audio.tx_injection_bridge);
  on_exit(app);
  const std::string out = captured.take();
  EXPECT_FALSE(app.audio.tx_injection_bridge);
  EXPECT_NE(out.find("Pont audio d'émission TX désactivé\n"), std::string::npos);
  const SettingsMap saved = load_settings();
  EXPECT_EQ(saved.size(), settings_key_count);
  EXPECT_EQ(saved.at("audio_mic_device"), "Par défaut");

  const auto starts = audio_library_starts();
  EXPECT_TRUE(list_audio_devices(AudioDirection::Output));
  EXPECT_EQ(audio_library_starts(), starts + 1);
}
