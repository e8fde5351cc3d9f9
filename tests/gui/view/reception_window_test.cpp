/*
 * Tests the reception window: the S-meter colour ramp, then the window's buttons clicked through
 * WidgetFrame against a linked app that records the commands it sends. While the link is synced,
 * each control button changes its App field, stamps last_local_change and sends one command. When
 * the link is not synced, the field changes but nothing is sent. The filter is stored on the
 * active VFO and sent with that VFO's mode. The layout tests check the extra height of the
 * transmit meters and the button widths taken from the window width.
 */
#include "gui/view/reception_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/view/window_contents.hpp"
#include "support/linked_app.hpp"
#include "support/fake_ui.hpp"
#include "support/widget_frame.hpp"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

TEST(SMeterColour, GreenThroughYellowToRed) {
  EXPECT_EQ(s_meter_color(0), rgb(0, 230, 118));
  // Each component is truncated to an integer.
  EXPECT_EQ(s_meter_color(60), rgb(126, 222, 59)) << "components truncated, not rounded";
  EXPECT_EQ(s_meter_color(120), rgb(253, 215, 0)) << "t = 0.498, still the first half";
  EXPECT_EQ(s_meter_color(121), rgb(255, 214, 0));
  EXPECT_EQ(s_meter_color(241), rgb(255, 0, 40));
  // Levels 241 and 255 give the same red.
  EXPECT_EQ(s_meter_color(255), rgb(255, 0, 40));
}

class ReceptionContent : public testing::Test {
 protected:
  LinkedApp link;
  App& app = link.app;
  FakeUi ui;
  WidgetFrame w{[this] { reception_window_content(app, ui); }, {280, 700}};
};

// The active VFO decides which vfos entry the filter button writes. B is set to LSB, so its mode
// goes out as 0 with filter 2.
TEST_F(ReceptionContent, FilterIsKeptPerVfo) {
  app.active_vfo = 1;
  app.vfo().mode = mode_code::lsb;
  w.click("FIL2");
  EXPECT_EQ(app.vfo().filter, 2);
  EXPECT_EQ(app.vfos[1].filter, 2);
  // The VFO that was not touched keeps filter 1.
  EXPECT_EQ(app.vfos[0].filter, 1);
  EXPECT_THAT(link.sent(), ElementsAre("SetMode 0 filter 2", "SetDataMode 0"));

  app.active_vfo = 0;
  // VFO A's mode is left as it was, and it is sent along with filter 3.
  w.click("FIL3");
  EXPECT_EQ(app.vfos[0].filter, 3);
  EXPECT_EQ(app.vfos[1].filter, 2);
  // Sent with A's own mode.
  EXPECT_THAT(link.sent(), ElementsAre("SetMode 1 filter 3", "SetDataMode 0"));
}

TEST_F(ReceptionContent, ReceiveChainButtons) {
  struct Case {
    const char* button;
    std::function<bool(const App&)> set;
    const char* command;
  };
  const std::vector<Case> cases = {
      {"AMP2", [](const App& a) { return a.preamp == 2; }, "SetPreamp 2"},
      {"OFF", [](const App& a) { return a.preamp == 0; }, "SetPreamp 0"},
      {"FAST", [](const App& a) { return a.agc == 1; }, "SetAgc 1"},
      {"SLOW", [](const App& a) { return a.agc == 3; }, "SetAgc 3"},
      {"NOISE BLANKER", [](const App& a) { return a.noise_blanker; }, "SetNoiseBlanker 1"},
      {"NOISE REDUCTION", [](const App& a) { return a.noise_reduction; }, "SetNoiseReduction 1"},
      {"ATT 20dB", [](const App& a) { return a.attenuator; }, "SetAttenuator 1"},
      {"TUNER INT.", [](const App& a) { return a.tuner; }, "SetTuner 1"},
      {"TUNER INT.", [](const App& a) { return !a.tuner; }, "SetTuner 0"},
  };
  // The cases run in order on one app: OFF after AMP2 clears the preamp, and the second "TUNER
  // INT." click turns the tuner back off.
  for (const Case& c : cases) {
    // Cleared so that each click must set it again.
    app.link.last_local_change = {};
    w.click(c.button);
    EXPECT_TRUE(c.set(app)) << c.button;
    EXPECT_THAT(link.sent(), ElementsAre(c.command)) << c.button;
    EXPECT_NE(app.link.last_local_change, Instant{}) << c.button;
  }

  app.link.synced = false;  // the radio not answering yet: the state changes, nothing goes out
  w.click("AMP1");
  w.click("ATT 20dB");
  EXPECT_EQ(app.preamp, 1);
  EXPECT_FALSE(app.attenuator);
  EXPECT_THAT(link.sent(), IsEmpty());
}

// The gains button only toggles the window: no command and no change time.
TEST_F(ReceptionContent, GainsButtonTogglesTheWindowOnly) {
  w.click("REGLAGES GAINS & PUISSANCE");
  EXPECT_TRUE(app.windows[WindowRow::Gains].show);
  w.click("REGLAGES GAINS & PUISSANCE");
  EXPECT_FALSE(app.windows[WindowRow::Gains].show);
  EXPECT_THAT(link.sent(), IsEmpty());
  EXPECT_EQ(app.link.last_local_change, Instant{});
}

TEST_F(ReceptionContent, TransmitMetersReplaceTheSMeterInTheSameFrame) {
  w.run();
  // The gains button sits below the meters, so the position of its top shows how much height they
  // take.
  const float receiving = w.rect("REGLAGES GAINS & PUISSANCE")->Min.y;
  app.is_transmitting = true;
  w.run();
  const float transmitting = w.rect("REGLAGES GAINS & PUISSANCE")->Min.y;
  // Each meter is a caption row and a 14 px bar: three more push the button down.
  EXPECT_GT(transmitting - receiving, 3 * (14 + 11));
  app.is_transmitting = false;
  w.run();
  // Back in receive, the layout returns exactly to where it was.
  EXPECT_FLOAT_EQ(w.rect("REGLAGES GAINS & PUISSANCE")->Min.y, receiving);
}

TEST(ReceptionLayout, ButtonsFollowTheWidthButNeverGetNarrowerThan10) {
  LinkedApp link;
  FakeUi ui;
  WidgetFrame wide([&] { reception_window_content(link.app, ui); }, {280, 700});
  wide.run();
  // 280 less the window padding (2 x 8) and the frame margins (2 x 12).
  const float inner = 280 - 16 - 24;
  // The three filter buttons share the inner width less 54 and 12 px, each less 2: with an inner
  // width of 240, (240 − 66) / 3 − 2 = 56.
  EXPECT_FLOAT_EQ(wide.rect("FIL1")->GetWidth(), (inner - 54 - 12) / 3 - 2);
  // (240 − 6) / 2 − 2 = 115.
  EXPECT_FLOAT_EQ(wide.rect("ATT 20dB")->GetWidth(), (inner - 6) / 2 - 2);
  EXPECT_FLOAT_EQ(wide.rect("FIL1")->GetHeight(), 22);

  WidgetFrame narrow([&] { reception_window_content(link.app, ui); }, {60, 700});
  narrow.run();
  // At 60 px the inner width is 20, so the computed width would be negative; it is held at 10.
  EXPECT_FLOAT_EQ(narrow.rect("FIL1")->GetWidth(), 10);
  EXPECT_FLOAT_EQ(narrow.rect("NOISE BLANKER")->GetWidth(), 10);
}

}  // namespace
