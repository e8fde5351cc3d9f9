/*
 * Checks the gains window, where each slider writes one byte field of App and, while the link is
 * connected, sends one command with the new level. The fixture redraws gains_window_content
 * through WidgetFrame, which finds widgets by label and clicks or drags them. A LinkedApp records
 * what goes out, and sent() is expected to return only the commands sent since the previous call.
 * A change also stamps app.link.last_local_change, with or without a connection. The tests also
 * check the sliders' order down the window, that a repeated value sends nothing, that a drag sends
 * each new value, and that the "Fermer" button closes the window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/view/window_contents.hpp"
#include "support/linked_app.hpp"
#include "support/fake_ui.hpp"
#include "support/widget_frame.hpp"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// `link.sent()` returns the commands sent through the linked app, and `w` looks up and clicks
// widgets by label.
class GainsContent : public testing::Test {
 protected:
  LinkedApp link{false};  // connected, not yet heard from: levels go out all the same
  App& app = link.app;
  FakeUi ui;
  // Each run redraws the gains window in a 320 × 700 area.
  WidgetFrame w{[this] { gains_window_content(app, ui); }, {320, 700}};

  // Fraction 0 along the slider's track is the point that sets the level to 0.
  Point left_edge(const std::string& slider) { return w.at(slider, 0.0f); }
};

TEST_F(GainsContent, EachSliderSendsItsOwnCommandWhileConnected) {
  struct Case {
    const char* label;
    // Pointer to the App field that the slider writes, so a single loop can check every slider.
    std::uint8_t App::*level;
    const char* command;
  };
  const std::vector<Case> cases = {
      {"Volume / AF Gain", &App::af_gain, "SetAfGain 0"},
      {"Gain Réception RF", &App::rf_gain, "SetRfGain 0"},
      {"Squelch", &App::squelch, "SetSquelch 255"},
      {"Niveau Noise Blanker (NB)", &App::noise_blanker_level, "SetNoiseBlankerLevel 0"},
      {"Niveau Noise Reduction (NR)", &App::noise_reduction_level, "SetNoiseReductionLevel 0"},
      {"Gain Microphone", &App::mic_gain, "SetMicGain 0"},
      {"Niveau Compresseur", &App::comp_level, "SetCompLevel 0"},
      {"Niveau Moniteur", &App::monitor_level, "SetMonitorLevel 0"},
      {"Puissance Émission RF", &App::rf_power, "SetRfPower 0"},
      {"Volume Carte Son USB (RX)", &App::usb_rx_level, "SetUsbRxLevel 0"},
      {"Modulation Carte Son USB (TX)", &App::usb_tx_level, "SetUsbTxLevel 0"},
  };
  app.squelch = 0;  // the squelch starts at 0: moved to the other end
  float previous_top = -1;
  // The sliders must come in the order of the table, each one's top below the one before.
  for (const Case& c : cases) {
    ASSERT_TRUE(w.rect(c.label)) << c.label;
    EXPECT_GT(w.rect(c.label)->Min.y, previous_top) << c.label << " is below the one before";
    previous_top = w.rect(c.label)->Min.y;

    // Cleared so the check below proves that this click set it.
    app.link.last_local_change = {};
    // A level already at 0 is clicked at 0.999 of the track, which moves it to 255; any other
    // level is clicked at the left edge and becomes 0. Only the squelch starts at 0, which is why
    // its case expects "SetSquelch 255".
    const bool to_top = app.*c.level == 0;
    w.click(to_top ? w.at(c.label, 0.999f) : left_edge(c.label));
    EXPECT_EQ(app.*c.level, to_top ? 255 : 0) << c.label;
    // Every case expects exactly one command, so sent() must hold only what this click sent.
    EXPECT_THAT(link.sent(), ElementsAre(c.command)) << c.label;
    EXPECT_NE(app.link.last_local_change, Instant{}) << c.label;
  }
}

TEST_F(GainsContent, SameClickTwiceSendsOnceAndDragsSendEveryChange) {
  w.click(left_edge("Gain Microphone"));
  // The second click at the same point leaves the level at 0, so nothing more goes out.
  w.click(left_edge("Gain Microphone"));
  EXPECT_THAT(link.sent(), ElementsAre("SetMicGain 0"));

  const ImRect track = *w.rect("Gain Microphone");
  const float y = track.GetCenter().y;
  // A drag with the button held: the press at the left edge keeps 0 and sends nothing, the move to
  // the middle gives 128 (half of 255 rounded), holding there sends nothing, and 30 px past the
  // right end clamps to 255 before the release.
  w.run(Point{track.Min.x, y}, true);
  w.run(Point{track.Min.x + track.GetWidth() / 2, y}, true);
  w.run(Point{track.Min.x + track.GetWidth() / 2, y}, true);
  w.run(Point{track.Max.x + 30, y}, true);
  w.run(Point{track.Max.x + 30, y}, false);
  EXPECT_THAT(link.sent(), ElementsAre("SetMicGain 128", "SetMicGain 255"));
}

TEST_F(GainsContent, WithoutAConnectionOnlyTheFieldChanges) {
  // While disconnected, the field and the change time still update, but no command goes out.
  app.link.connected = false;
  w.click(left_edge("Puissance Émission RF"));
  EXPECT_EQ(app.rf_power, 0);
  EXPECT_NE(app.link.last_local_change, Instant{});
  EXPECT_THAT(link.sent(), IsEmpty());
}

TEST_F(GainsContent, FermerHidesTheWindow) {
  app.windows[WindowRow::Gains].show = true;
  w.click("Fermer");
  EXPECT_FALSE(app.windows[WindowRow::Gains].show);
  ASSERT_TRUE(w.rect("Fermer") && w.rect("Modulation Carte Son USB (TX)"));
  // The close button is laid out below the last slider.
  EXPECT_GT(w.rect("Fermer")->Min.y, w.rect("Modulation Carte Son USB (TX)")->Max.y) << "after the last slider";
}

}  // namespace
