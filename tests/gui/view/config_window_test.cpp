// The communication settings on a headless context: each box stores what is
// chosen in it, the stored settings read it back, and a connected radio
// locks the whole form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/app/app.hpp"
#include "gui/app/settings_keys.hpp"
#include "gui/view/window_contents.hpp"
#include "platform/audio_devices.hpp"
#include "support/fake_ui.hpp"
#include "platform/serial_port.hpp"
#include "support/jack_server.hpp"
#include "support/widget_frame.hpp"

namespace {

// The fixture fills device labels and serial ports before the first frame. The frame is 380 by
// 700.
class ConfigWindow : public testing::Test {
 protected:
  ConfigWindow() {
    // Labels present: the window lists no devices of its own.
    app.audio.input_device_labels = {"Codec (USB Audio)", "Micro (HDA)"};
    app.audio.output_device_labels = {"Speakers (X) [1]", "Speakers (X) [2]"};
    app.serial_ports = {"/dev/ttyUSB0", "/dev/ttyACM1"};
  }

  // Opens a box and clicks one of its items.
  void choose(const std::string& box, const std::string& item) {
    // Items are found by labels prefixed with their box name, such as "port /dev/ttyACM1". The
    // same device label stays distinct across boxes this way.
    w.click(box);
    w.click(item);
    w.run();
  }

  void type_into(const std::string& field, const std::string& text) {
    w.click(field);
    w.imgui().io().AddInputCharactersUTF8(text.c_str());
    w.run();
    // The last frame puts the mouse off every widget with no press.
    w.run(Point{-100, -100}, false);
  }

  App app;
  FakeUi ui;
  WidgetFrame w{[this] { config_window_content(app, ui); }, {380, 700}};
};

TEST_F(ConfigWindow, ModelChoiceSetsItsBaudRateOnlyWhenTheModelChanges) {
  choose("##radio_model", "Icom IC-7100");
  EXPECT_EQ(app.selected_radio, RadioModel::Ic7100);
  EXPECT_EQ(app.baud_rate, 19200u);
  choose("##radio_model", "Icom IC-9700");
  EXPECT_EQ(app.selected_radio, RadioModel::Ic9700);
  EXPECT_EQ(app.baud_rate, 115200u);
  choose("##baud_rate", "4800");
  EXPECT_EQ(app.baud_rate, 4800u);
  // Picking the model already chosen keeps the hand-picked 4800 baud. Only a change of model
  // resets the rate.
  choose("##radio_model", "Icom IC-9700");  // the model already chosen
  EXPECT_EQ(app.baud_rate, 4800u);
}

TEST_F(ConfigWindow, PortsComeFromTheListTheRescanOrTheManualField) {
  choose("##serial_port", "port /dev/ttyACM1");
  EXPECT_EQ(app.port_name, "/dev/ttyACM1");

  app.serial_ports.clear();
  w.click("##serial_port");
  w.run();
  EXPECT_TRUE(w.rect("Aucun port détecté."));
  // The first frame presses outside the box and the second releases.
  w.run(Point{-100, -100}, true);  // a click outside closes the box
  w.run(Point{-100, -100}, false);

  app.port_name.clear();
  type_into("##manual_port", "/dev/pts/7");
  EXPECT_EQ(app.port_name, "/dev/pts/7");

  w.click("Rafraîchir");
  // The refresh button replaces the list with a new scan.
  EXPECT_EQ(app.serial_ports, list_serial_ports());
}

TEST_F(ConfigWindow, EachDeviceRowStoresIntoItsOwnSelection) {
  struct Row {
    const char* box;
    const char* label;
    std::string App::*field;
  };
  const Row rows[] = {
      {"##audio_input", "Codec (USB Audio)", &App::audio_input_device},
      {"##audio_monitor", "Speakers (X) [2]", &App::audio_monitor_device},
      {"##audio_mic", "Micro (HDA)", &App::audio_mic_device},
      {"##audio_output", "Speakers (X) [1]", &App::audio_output_device},
  };
  for (const Row& r : rows) {
    // Three spaces make any change to the field visible. The four fields are copied before the
    // choice so each other row can be compared afterwards.
    app.*r.field = "   ";
    const App before = [&] {
      App copy;
      copy.audio_input_device = app.audio_input_device;
      copy.audio_monitor_device = app.audio_monitor_device;
      copy.audio_mic_device = app.audio_mic_device;
      copy.audio_output_device = app.audio_output_device;
      return copy;
    }();
    choose(r.box, std::string(r.box) + " " + r.label);
    EXPECT_EQ(app.*r.field, r.label) << r.box;
    for (const Row& other : rows)
      if (other.field != r.field) {
        EXPECT_EQ(app.*other.field, before.*other.field) << r.box << " changed " << other.box;
      }
    // The system default stores "Par défaut" in the chosen field.
    choose(r.box, std::string(r.box) + " Par défaut système");
    EXPECT_EQ(app.*r.field, "Par défaut") << r.box;
  }
}

TEST_F(ConfigWindow, MonitorAndVirtualPort) {
  w.click("monitor");
  EXPECT_TRUE(app.rx_audio_monitor);
  choose("##proxy_port", "proxy /dev/ttyUSB0");
  EXPECT_EQ(app.proxy_port_name, "/dev/ttyUSB0");
  // The disabled entry stores an empty proxy name.
  choose("##proxy_port", "proxy Désactivé");
  EXPECT_EQ(app.proxy_port_name, "");
  app.proxy_port_name.clear();
  type_into("##manual_proxy", "/tmp/cat");
  EXPECT_EQ(app.proxy_port_name, "/tmp/cat");
}

TEST_F(ConfigWindow, WhileConnectedNothingMovesAndTheWarningShows) {
  app.link.connected = true;
  w.run();
  EXPECT_TRUE(w.rect("warning"));
  const RadioModel model = app.selected_radio;
  // While connected, these presses change nothing. The model, monitor flag and input device keep
  // their earlier values.
  choose("##radio_model", "Icom IC-7100");
  w.click("monitor");
  choose("##audio_input", "##audio_input Micro (HDA)");
  EXPECT_EQ(app.selected_radio, model);
  EXPECT_FALSE(app.rx_audio_monitor);
  EXPECT_EQ(app.audio_input_device, "");

  app.link.connected = false;  // disconnected: editable in the next frame
  w.run();
  w.click("monitor");
  EXPECT_TRUE(app.rx_audio_monitor);
}

TEST_F(ConfigWindow, EverySelectionComesBackFromTheStoredSettings) {
  choose("##radio_model", "Icom IC-705");
  choose("##serial_port", "port /dev/ttyACM1");
  choose("##baud_rate", "38400");
  w.click("monitor");
  choose("##audio_input", "##audio_input Codec (USB Audio)");
  choose("##audio_monitor", "##audio_monitor Speakers (X) [2]");
  choose("##audio_mic", "##audio_mic Par défaut système");
  choose("##audio_output", "##audio_output Speakers (X) [1]");
  choose("##proxy_port", "proxy /dev/ttyUSB0");

  SettingsMap stored;
  // The settings go round through the key and value pairs into a fresh App.
  for (const auto& [key, value] : settings_pairs(app)) stored[key] = value;
  App restored;
  read_settings(restored, stored);
  EXPECT_EQ(restored.selected_radio, RadioModel::Ic705);
  EXPECT_EQ(restored.port_name, "/dev/ttyACM1");
  EXPECT_EQ(restored.baud_rate, 38400u);
  EXPECT_TRUE(restored.rx_audio_monitor);
  EXPECT_EQ(restored.audio_input_device, "Codec (USB Audio)");
  EXPECT_EQ(restored.audio_monitor_device, "Speakers (X) [2]");
  EXPECT_EQ(restored.audio_mic_device, "Par défaut");
  EXPECT_EQ(restored.audio_output_device, "Speakers (X) [1]");
  EXPECT_EQ(restored.proxy_port_name, "/dev/ttyUSB0");
}

TEST(ConfigWindowDevices, ListsTheSoundDevicesWhenDrawnWithoutLabelsAndOnRescan) {
  // Skipped when no JACK server is available.
  SKIP_WITHOUT_JACK();
  App app;
  FakeUi ui;
  WidgetFrame w{[&] { config_window_content(app, ui); }, {380, 700}};
  const std::string jack = "system (JACK Audio Connection Kit)";
  // The labels are checked before any run, so constructing w already drew a frame that listed the
  // devices.
  EXPECT_THAT(app.audio.input_device_labels, testing::Contains(jack));
  EXPECT_THAT(app.audio.output_device_labels, testing::Contains(jack));
  EXPECT_EQ(app.audio_monitor_device, "system");  // the default device's bare name

  app.audio.output_device_labels = {"ancienne carte"};
  w.run();
  // One list is non-empty, so drawing does not scan again.
  EXPECT_THAT(app.audio.output_device_labels, testing::ElementsAre("ancienne carte"));  // not both empty: no listing
  const auto starts = audio_library_starts();
  w.click("sound refresh");
  EXPECT_THAT(app.audio.output_device_labels, testing::Contains(jack));
  EXPECT_EQ(audio_library_starts(), starts + 1) << "the button re-scans: PortAudio started again";
}

}  // namespace
