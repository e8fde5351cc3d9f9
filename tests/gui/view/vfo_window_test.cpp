/*
 * Tests the VFO window in two halves: vfo_window_content, drawn in a WidgetFrame and clicked by
 * label, and vfo_window_input, which reads the wheel and keys from FakeUi after the content. A
 * LinkedApp pairs the App with a radio channel whose sent() returns the commands sent since its
 * last call, so each expectation sees only the commands of its own step. When the link is not
 * synced, not connected or has no sender, the App's state still changes but nothing is sent.
 * tuning_step_name and readout_step_digit are checked on their own as pure functions.
 */
#include "gui/view/vfo_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/app/tuning.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/widgets/theme.hpp"
#include "support/linked_app.hpp"
#include "support/fake_ui.hpp"
#include "support/widget_frame.hpp"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

TEST(TuningSteps, NamesAndTheCustomStep) {
  EXPECT_EQ(tuning_step_name(1), "1 Hz");
  EXPECT_EQ(tuning_step_name(100), "100 Hz");
  EXPECT_EQ(tuning_step_name(1000), "1 kHz");
  EXPECT_EQ(tuning_step_name(100'000), "100 kHz");
  EXPECT_EQ(tuning_step_name(1'000'000), "1 MHz");
  EXPECT_EQ(tuning_step_name(10'000'000), "Custom") << "after a click on the 10 MHz digit";
  EXPECT_EQ(tuning_step_name(5000), "Custom");
  // mode_label gives an empty string for a code it has no label for, here 4.
  EXPECT_EQ(mode_label(mode_code::cw), "CW");
  EXPECT_EQ(mode_label(4), "");
}

TEST(TuningSteps, StepDigitOfTheReadout) {
  struct Case {
    std::size_t digits;
    std::uint64_t step;
    std::optional<std::size_t> digit;
  };
  // The digit is counted from the left: digits - 1 - round(log10 step). With 8 digits, 5000 gives
  // 8 - 1 - 4 = 3; 0 and 3 both land on digit 7; 100 MHz would give -1, hence nullopt.
  const std::vector<Case> cases = {
      {8, 1, 7},           {8, 10, 6},          {8, 1000, 4},          {8, 5000, 3},  // round(3.70) = 4: 10 kHz
      {8, 0, 7},           {8, 3, 7},           {8, 10'000'000, 0},    {8, 100'000'000, std::nullopt},
      {9, 100'000'000, 0}, {10, 1'000'000'000, 0}, {10, 1'000'000, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(readout_step_digit(c.digits, c.step), c.digit) << c.digits << " " << c.step;
}

// The window's content in a headless frame, with a radio channel the test holds.
class VfoContent : public testing::Test {
 protected:
  LinkedApp link;
  App& app = link.app;
  FakeUi ui;
  // Declared after app and ui, so both exist before the lambda first runs; each run draws
  // vfo_window_content once.
  WidgetFrame w{[this] { vfo_window_content(app, ui); }};
};

TEST_F(VfoContent, ModeButtonSendsModeThenDataWhenLinked) {
  // Filter 2 and DATA on A, to see both carried into the commands the mode click sends.
  app.vfo().filter = 2;
  app.vfo().is_data_mode = true;
  w.click("CW");
  EXPECT_EQ(app.vfo().mode, mode_code::cw);
  EXPECT_EQ(app.vfos[0].mode, mode_code::cw);
  EXPECT_EQ(app.vfos[1].mode, mode_code::usb);
  EXPECT_TRUE(app.vfo().is_data_mode) << "the DATA flag stays";
  // The mode goes out with A's filter, then the DATA flag is sent again right after it.
  EXPECT_THAT(link.sent(), ElementsAre("SetMode 3 filter 2", "SetDataMode 1"));
  // A mode click stamps last_local_change, moving it away from a default Instant.
  EXPECT_NE(app.link.last_local_change, Instant{});

  app.link.synced = false;  // the radio not answering yet
  w.click("LSB");
  EXPECT_EQ(app.vfo().mode, mode_code::lsb);
  EXPECT_THAT(link.sent(), IsEmpty());

  app.link.synced = true;
  app.active_vfo = 1;
  w.click("FM");
  EXPECT_EQ(app.vfos[1].mode, mode_code::fm);
  EXPECT_EQ(app.vfos[0].mode, mode_code::lsb);
  // Sent with B's own filter and DATA flag.
  EXPECT_THAT(link.sent(), ElementsAre("SetMode 5 filter 1", "SetDataMode 0"));
}

TEST_F(VfoContent, VfoSelectionSwapAndCopy) {
  app.vfos[1].frequency = 7'074'000;
  app.vfos[1].mode = mode_code::lsb;
  app.vfos[1].filter = 3;
  app.vfos[1].is_data_mode = true;

  // Activer makes B active, so frequency, mode, filter and DATA flag all come from vfos[1].
  w.click("Activer");
  EXPECT_EQ(app.active_vfo, 1);
  EXPECT_EQ(app.vfo().frequency, 7'074'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::lsb);
  EXPECT_EQ(app.vfo().filter, 3);
  EXPECT_TRUE(app.vfo().is_data_mode);
  // frequency_text shows MHz with six decimals: 7'074'000 Hz reads 7.074000.
  EXPECT_EQ(frequency_text(app), "7.074000");
  EXPECT_THAT(link.sent(), ElementsAre("SelectVfo 1"));

  // B active: A = B copies B into A.
  w.click("A = B");
  EXPECT_EQ(app.vfos[0].frequency, 7'074'000u);
  EXPECT_EQ(app.vfos[0].mode, mode_code::lsb);
  EXPECT_EQ(app.vfos[0].filter, 3);
  EXPECT_TRUE(app.vfos[0].is_data_mode);
  EXPECT_THAT(link.sent(), ElementsAre("CopyVfo"));

  app.vfos[0].frequency = 14'074'000;
  w.click("A / B");
  // With B active and A set to 14.074 MHz, the click leaves A active and showing 14.074000.
  EXPECT_EQ(app.active_vfo, 0);
  EXPECT_EQ(app.vfo().frequency, 14'074'000u);
  EXPECT_EQ(frequency_text(app), "14.074000");
  EXPECT_THAT(link.sent(), ElementsAre("SwapVfo")) << "the exchange, not a selection";
}

TEST_F(VfoContent, SplitDataTransmitAndLock) {
  w.click("SPLIT");
  EXPECT_TRUE(app.split_active);
  w.click("DATA (D)");
  EXPECT_TRUE(app.vfo().is_data_mode);
  EXPECT_TRUE(app.vfos[0].is_data_mode);
  EXPECT_FALSE(app.vfos[1].is_data_mode);
  w.click("RX ACTIF");
  EXPECT_TRUE(app.is_transmitting);
  w.click("TX ACTIF");
  EXPECT_FALSE(app.is_transmitting);
  w.click("LOCK\nOFF");
  EXPECT_TRUE(app.tx_lock);
  // One more frame so the LOCK label is drawn again from the new tx_lock.
  w.run();
  EXPECT_TRUE(w.rect("LOCK\nON"));
  EXPECT_THAT(link.sent(), ElementsAre("SetSplit 1", "SetDataMode 1", "SetPtt 1", "SetPtt 0")) << "the lock sends nothing";

  // No radio at all: the buttons still change what is shown.
  app.link.connected = app.link.synced = false;
  // Dropping the command sender leaves no channel at all; the transmit button must still flip
  // is_transmitting.
  app.link.command_sender.reset();
  w.run();
  w.click("RX VEILLE");
  EXPECT_TRUE(app.is_transmitting);
}

TEST_F(VfoContent, DigitClickSetsTheStepAndThePanelNotesThePointer) {
  // Digit 0 is the leftmost of the readout, so the step becomes 10 MHz, which tuning_step_name
  // names Custom.
  w.click("digit 0");
  EXPECT_EQ(app.vfo_step, 10'000'000u);
  EXPECT_TRUE(app.vfo_panel_hovered);
  // A frame with the pointer at (790, 690) clears the flag, and so does a frame with no pointer.
  w.run(Point{790, 690});
  EXPECT_FALSE(app.vfo_panel_hovered) << "outside the panel";
  w.run(std::nullopt);
  EXPECT_FALSE(app.vfo_panel_hovered);
}

TEST_F(VfoContent, KnobTunesTheActiveVfo) {
  app.active_vfo = 1;
  app.vfos[1].frequency = 7'000'000;
  app.vfo_step = 100;
  // A drag on the knob: hover, press, move 10 pixels right, release.
  const Point p = w.at("tuning knob");
  w.run(p);
  w.run(p, true);
  w.run(Point{p.x + 10, p.y}, true);
  w.run(Point{p.x + 10, p.y}, false);
  // The 10-pixel drag gave two steps of 100 Hz, 7'000'000 to 7'000'200, on B alone.
  EXPECT_EQ(app.vfos[1].frequency, 7'000'200u);
  EXPECT_EQ(app.vfos[0].frequency, 14'074'000u);
  EXPECT_THAT(link.sent(), IsEmpty()) << "the frame's throttle sends the frequency";
}

// The wheel and keys the wrapper hands over after the content.
class VfoInput : public testing::Test {
 protected:
  LinkedApp link;
  App& app = link.app;
  FakeUi ui;

  // Each test starts with the panel hovered, the pointer over the window and the active VFO at 7
  // MHz.
  void SetUp() override {
    app.vfo_panel_hovered = true;
    app.vfo().frequency = 7'000'000;
    ui.keys.pointer_over = true;
  }
  // One call is the input half of a frame; ui.next_frame() between calls drops the previous
  // frame's keys and wheel.
  void frame() {
    vfo_window_input(app, ui);
  }
};

TEST_F(VfoInput, ArrowLeftAndRightWalkTheSteps) {
  struct Case {
    const char* name;
    std::uint64_t step;
    std::vector<Key> keys;
    std::uint64_t after;
  };
  // Left multiplies the step by 10 up to 1 MHz, right divides it by 10 down to 1 Hz; with both in
  // a frame right wins in either order (1000 gives 100); two lefts count once; a Custom step stays
  // as it is.
  const std::vector<Case> cases = {
      {"left", 10, {Key::ArrowLeft}, 100},
      {"left at the top", 1'000'000, {Key::ArrowLeft}, 1'000'000},
      {"right", 10, {Key::ArrowRight}, 1},
      {"right at the bottom", 1, {Key::ArrowRight}, 1},
      {"both at 1000", 1000, {Key::ArrowLeft, Key::ArrowRight}, 100},
      {"both, right first", 1000, {Key::ArrowRight, Key::ArrowLeft}, 100},
      {"left twice in a frame", 10, {Key::ArrowLeft, Key::ArrowLeft}, 100},
      {"custom step, left", 10'000'000, {Key::ArrowLeft}, 10'000'000},
      {"custom step, right", 5000, {Key::ArrowRight}, 5000},
  };
  for (const Case& c : cases) {
    ui.next_frame();
    app.vfo_step = c.step;
    for (Key k : c.keys) ui.press(k);
    frame();
    EXPECT_EQ(app.vfo_step, c.after) << c.name;
    // Walking the steps never tunes.
    EXPECT_EQ(app.vfo().frequency, 7'000'000u) << c.name;
  }
}

TEST_F(VfoInput, ArrowUpAndDownTuneByTheStepAsItNowStands) {
  app.vfo_step = 100;
  // Left first raises 100 to 1000, then Up tunes by that: 7'000'000 + 1'000 = 7'001'000.
  ui.press(Key::ArrowLeft);
  ui.press(Key::ArrowUp);
  frame();
  EXPECT_EQ(app.vfo().frequency, 7'001'000u) << "the larger step of this frame";
  EXPECT_EQ(app.vfos[0].frequency, 7'001'000u);

  ui.next_frame();
  ui.press(Key::ArrowDown);
  // The second press carries the auto-repeat flag.
  ui.press(Key::ArrowDown, true);
  frame();
  EXPECT_EQ(app.vfo().frequency, 7'000'000u) << "auto-repeats in one frame count once";

  ui.next_frame();
  app.vfo().frequency = 400'000;
  app.vfo_step = 1'000'000;
  ui.press(Key::ArrowDown);
  frame();
  // 400'000 minus 1'000'000 would go below zero, so the frequency lands on 30'000 Hz instead.
  EXPECT_EQ(app.vfo().frequency, 30'000u) << "below the bottom of the range";
}

TEST_F(VfoInput, WheelMovesOneStepPerFrameWhateverItsAmount) {
  app.vfo_step = 1000;
  // Three frames with positive deltas of different sizes move one step each: 7'000'000 + 3 × 1'000
  // = 7'003'000.
  for (float delta : {1.0f, 3.0f, 0.25f}) {
    ui.next_frame();
    ui.keys.wheel_delta = delta;
    frame();
  }
  EXPECT_EQ(app.vfo().frequency, 7'003'000u);
  // The wheel asks for a single repaint 150 ms later.
  EXPECT_THAT(ui.record().repaints_after, ElementsAre(std::chrono::milliseconds(150)));

  ui.next_frame();
  ui.keys.wheel_delta = -5;
  frame();
  EXPECT_EQ(app.vfo().frequency, 7'002'000u);

  ui.next_frame();
  frame();  // no wheel
  EXPECT_EQ(app.vfo().frequency, 7'002'000u);
  // Wheel tuning sends nothing by itself.
  EXPECT_THAT(link.sent(), IsEmpty());
}

TEST_F(VfoInput, NothingTunesUnlessHoveredAndSynced) {
  app.vfo_step = 1000;
  // Hovered without sync, then synced without hover: neither tunes, walks the step or asks for a
  // repaint.
  for (auto [hovered, synced] : {std::pair{false, true}, std::pair{true, false}}) {
    ui.next_frame();
    app.vfo_panel_hovered = hovered;
    app.link.synced = synced;
    ui.keys.wheel_delta = 1;
    ui.press(Key::ArrowUp);
    ui.press(Key::ArrowLeft);
    frame();
    EXPECT_EQ(app.vfo().frequency, 7'000'000u) << hovered << synced;
    EXPECT_EQ(app.vfo_step, 1000u);
    EXPECT_THAT(ui.record().repaints_after, IsEmpty());
  }

  // A text field elsewhere holds the keyboard: the keys are its own, the wheel still tunes.
  ui.next_frame();
  app.vfo_panel_hovered = app.link.synced = true;
  ui.keys.widget_has_keyboard_focus = true;
  ui.keys.wheel_delta = 1;
  ui.press(Key::ArrowLeft);
  frame();
  EXPECT_EQ(app.vfo_step, 1000u);
  // The wheel still tunes by 1000, while the left arrow belonged to the text field and left the
  // step alone.
  EXPECT_EQ(app.vfo().frequency, 7'001'000u);
}

TEST_F(VfoInput, SpaceHeldKeysUntilReleasedWithoutTheLock) {
  app.vfo_panel_hovered = false;  // the Space bar does not need the panel
  ui.press(Key::Space);
  frame();
  EXPECT_TRUE(app.is_transmitting);
  // A fresh press keys and asks for one repaint; the auto-repeat frame after it asks for none.
  EXPECT_EQ(ui.record().repaints, 1);

  ui.next_frame();
  ui.press(Key::Space, true);  // auto-repeat while held
  frame();
  EXPECT_TRUE(app.is_transmitting);
  EXPECT_EQ(ui.record().repaints, 0);

  ui.next_frame();
  ui.release(Key::Space);
  frame();
  EXPECT_FALSE(app.is_transmitting);

  ui.next_frame();
  ui.press(Key::Space);
  // Press and release in one frame key and then unkey, adding two commands.
  ui.release(Key::Space);
  frame();
  EXPECT_FALSE(app.is_transmitting);
  EXPECT_THAT(link.sent(), ElementsAre("SetPtt 1", "SetPtt 0", "SetPtt 1", "SetPtt 0"));

  // A release ends a transmission keyed with the button too.
  ui.next_frame();
  // Set directly, as the transmit button would, to check that a Space release still unkeys.
  app.is_transmitting = true;
  ui.release(Key::Space);
  frame();
  EXPECT_FALSE(app.is_transmitting);
}

// Holding the key must not chatter the transmitter: only a fresh press toggles.
TEST_F(VfoInput, SpaceTogglesOnFirstPressesOnlyWithTheLock) {
  app.tx_lock = true;
  // Fresh presses in frames 1, 4 and 6 toggle on, off, on; the frames whose first press is a
  // repeat change nothing.
  for (bool repeat : {false, true, true, false, true, false}) {
    ui.next_frame();
    ui.press(Key::Space, repeat);
    ui.press(Key::Space, true);  // auto-repeats behind it in the same frame
    frame();
  }
  EXPECT_TRUE(app.is_transmitting);
  ui.next_frame();
  ui.release(Key::Space);
  frame();
  EXPECT_TRUE(app.is_transmitting) << "a release does nothing in toggle mode";
  EXPECT_THAT(link.sent(), ElementsAre("SetPtt 1", "SetPtt 0", "SetPtt 1"));
}

TEST_F(VfoInput, SpaceNeedsTheWindowAndTheRadio) {
  struct Case {
    const char* name;
    bool pointer_over;
    std::optional<bool> focused;
    bool field_has_keyboard;
    bool synced;
    bool keys;
  };
  // Space keys when the pointer is over the window or the window is reported focused; unreported
  // focus counts as not focused; a text field holding the keyboard or an unsynced link blocks it.
  const std::vector<Case> cases = {
      {"pointer over", true, std::nullopt, false, true, true},
      {"focused, pointer elsewhere", false, true, false, true, true},
      {"neither", false, false, false, true, false},
      {"focus not reported", false, std::nullopt, false, true, false},
      {"a text field has the keyboard", true, true, true, true, false},
      {"radio not answering", true, true, false, false, false},
  };
  for (const Case& c : cases) {
    ui.next_frame();
    app.is_transmitting = false;
    ui.keys.pointer_over = c.pointer_over;
    ui.window_info.focused = c.focused;
    ui.keys.widget_has_keyboard_focus = c.field_has_keyboard;
    app.link.synced = c.synced;
    ui.press(Key::Space);
    frame();
    EXPECT_EQ(app.is_transmitting, c.keys) << c.name;
  }

  // Connected but not heard from: the frame above keyed nothing; heard from
  // but without a port open, the state changes and nothing goes out.
  link.sent();
  ui.next_frame();
  app.is_transmitting = false;
  ui.keys.pointer_over = true;
  ui.keys.widget_has_keyboard_focus = false;
  app.link.synced = true;
  // Synced but not connected: the state flips and no command goes out.
  app.link.connected = false;
  ui.press(Key::Space);
  frame();
  EXPECT_TRUE(app.is_transmitting);
  EXPECT_THAT(link.sent(), IsEmpty());
}

TEST(VfoCaption, TheLightThemeGivesItsTextColourToTheTitle) {
  // The grey the dark theme draws its title in; vertices of exactly this colour are counted.
  const ImU32 grey = rgb(220, 220, 220);
  for (Theme theme : {Theme::Dark, Theme::Light}) {
    LinkedApp link;
    FakeUi ui;
    WidgetFrame w([&] {
      apply_theme(theme, ImGui::GetStyle());
      vfo_window_content(link.app, ui);
    });
    std::size_t in_grey = 0;
    const ImDrawData& data = *w.imgui().draw_data();
    for (int i = 0; i < data.CmdListsCount; ++i)
      for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) in_grey += v.col == grey;
    // Each glyph is a quad of four vertices, so 13 grey letters give at least 52.
    if (theme == Theme::Light)
      EXPECT_EQ(in_grey, 0u) << "nothing light grey on the white panel";
    else
      EXPECT_GE(in_grey, 4u * 13) << "ETAT DOUBLE VFO, 13 letters";
  }
}

}  // namespace
