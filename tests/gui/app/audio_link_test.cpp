// Disconnecting and leaving stop the audio bridges.
#include <gtest/gtest.h>

#include "gui/app/app.hpp"
#include "gui/app/audio_bridge.hpp"
#include "gui/app/link.hpp"
#include "support/jack_server.hpp"
#include "support/temp_dir.hpp"

TEST(AudioLink, DisconnectingStopsTheRunningBridge) {
  SKIP_WITHOUT_JACK();
  App app;
  app.connected = app.synced = app.rx_audio_monitor = true;
  testing::internal::CaptureStdout();
  update_audio_bridges(app);
  ASSERT_TRUE(app.rx_monitor_bridge);
  disconnect_radio(app);
  update_audio_bridges(app);  // no longer connected: nothing starts again
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(app.rx_monitor_bridge);
  EXPECT_NE(out.find("Pont audio d'écoute RX désactivé\n"), std::string::npos);
  EXPECT_EQ(out.find("Pont audio d'écoute RX activé"), out.rfind("Pont audio d'écoute RX activé"));
}

TEST(AudioLink, LeavingStopsTheBridgeBeforeTheSettingsAreSaved) {
  SKIP_WITHOUT_JACK();
  TempDir dir;
  App app = build_app();  // the database made, as at a start
  app.connected = app.synced = app.is_data_mode = app.is_transmitting = true;
  app.audio_mic_device = "Par défaut";
  testing::internal::CaptureStdout();
  update_audio_bridges(app);
  ASSERT_TRUE(app.tx_injection_bridge);
  on_exit(app);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(app.tx_injection_bridge);
  EXPECT_NE(out.find("Pont audio d'émission TX désactivé\n"), std::string::npos);
  EXPECT_EQ(load_settings().at("audio_mic_device"), "Par défaut");
}
