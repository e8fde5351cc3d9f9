// The frame's own steps: the pacer, the strip's focus, the Space bar and the
// raising of the floating windows, then a whole frame on a headless strip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "gui/app/floating_windows.hpp"
#include "gui/app/frame.hpp"
#include "gui/app/space_bar.hpp"
#include "comm/radio_command.hpp"
#include "platform/channel.hpp"
#include "support/fake_ui.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecordingClock final : public Clock {
 public:
  Instant now() override { return t; }
  void sleep_for(ClockDuration d) override {
    sleeps.push_back(d);
    t += d;
  }
  Instant t = Instant(1h);
  std::vector<ClockDuration> sleeps;
};

// One frame's first pacing call.
void pace_new_frame(FramePacer& pacer) {
  pacer.start_frame();
  pacer.pace();
}

TEST(FramePacer, KeepsFramesSixteenMillisecondsApart) {
  RecordingClock clock;
  FramePacer pacer(clock);
  pace_new_frame(pacer);
  EXPECT_THAT(clock.sleeps, IsEmpty()) << "the first call never sleeps";

  clock.t += 500us;
  pace_new_frame(pacer);
  EXPECT_THAT(clock.sleeps, IsEmpty()) << "within 1 ms: nothing, and the stamp stays";

  clock.t += 500us;  // exactly 1 ms after the stamp
  pace_new_frame(pacer);
  EXPECT_THAT(clock.sleeps, IsEmpty());

  clock.t += 4ms;  // 5 ms after the stamp
  pace_new_frame(pacer);
  EXPECT_THAT(clock.sleeps, ElementsAre(ClockDuration(11ms)));

  clock.t += 20ms;
  pace_new_frame(pacer);
  EXPECT_EQ(clock.sleeps.size(), 1u) << "a late call only moves the stamp";

  clock.t += 2ms;  // measured from the moved stamp
  pace_new_frame(pacer);
  EXPECT_THAT(clock.sleeps, ElementsAre(ClockDuration(11ms), ClockDuration(14ms)));
}

TEST(FramePacer, StampIsTheWakingTime) {
  RecordingClock clock;
  FramePacer pacer(clock);
  pace_new_frame(pacer);
  clock.t += 10ms;
  pace_new_frame(pacer);  // sleeps 6 ms and stamps t0 + 16 ms
  clock.t += 1ms;
  pace_new_frame(pacer);
  EXPECT_EQ(clock.sleeps.size(), 1u);
  clock.t += 15ms;
  pace_new_frame(pacer);
  EXPECT_THAT(clock.sleeps, ElementsAre(ClockDuration(6ms)));
}

TEST(FramePacer, LaterCallsOfAFrameNeitherSleepNorMoveTheStamp) {
  RecordingClock clock;
  FramePacer pacer(clock);
  pace_new_frame(pacer);
  clock.t += 5ms;
  pacer.pace();  // same frame: the windows drawn after the strip
  clock.t += 5ms;
  pacer.pace();
  EXPECT_THAT(clock.sleeps, IsEmpty());
  clock.t += 2ms;  // 12 ms after the first frame's stamp
  pace_new_frame(pacer);
  EXPECT_THAT(clock.sleeps, ElementsAre(ClockDuration(4ms)));
}

TEST(StripFocus, RootOnlyWhileTheStripHasTheKeyboard) {
  App app;
  app.focused_window = "vfo_window";
  ViewportInfo strip;
  note_strip_focus(app, strip);
  EXPECT_EQ(app.focused_window, std::nullopt) << "not reported: not focused";
  strip.focused = true;
  note_strip_focus(app, strip);
  EXPECT_EQ(app.focused_window, "root");
  strip.focused = false;
  note_strip_focus(app, strip);
  EXPECT_EQ(app.focused_window, std::nullopt);
}

TEST(RaiseFloatingWindows, FocusComingToTheStripRaisesShownWindowsOnce) {
  App app;
  FakeUi ui;
  app.windows[WindowRow::Vfo].show = app.windows[WindowRow::Mid].show = true;
  app.windows[WindowRow::Right].show = false;
  for (WindowRow row : {WindowRow::Scope, WindowRow::Clock, WindowRow::Menu, WindowRow::MemManager, WindowRow::Config,
                        WindowRow::Wiki, WindowRow::Csv})
    app.windows[row].show = true;
  app.show_keyer_window = true;
  app.windows[WindowRow::Gains].show = true;

  app.focused_window = "vfo_window";
  raise_floating_windows(app, ui);
  EXPECT_THAT(ui.record().focused, IsEmpty());
  EXPECT_EQ(app.last_focused_window, "vfo_window");

  app.focused_window = "root";
  raise_floating_windows(app, ui);
  EXPECT_THAT(ui.record().focused,
              ElementsAre("vfo_window", "mid_window", "scope_window", "clock_window", "menu_window", "keyer_window",
                          "mem_manager_window", "config_window", "wiki_window", "csv_window", "main_strip"));

  ui.record().clear();
  raise_floating_windows(app, ui);
  raise_floating_windows(app, ui);
  EXPECT_THAT(ui.record().focused, IsEmpty()) << "the strip still focused: nothing more";

  app.focused_window.reset();  // focus left the program
  raise_floating_windows(app, ui);
  EXPECT_EQ(app.last_focused_window, std::nullopt);
  app.focused_window = "root";
  raise_floating_windows(app, ui);
  EXPECT_EQ(ui.record().focused.size(), 11u) << "coming back from outside raises them again";
}

// The Space bar, with the test holding the worker's end of the command channel.
class SpaceBar : public testing::Test {
 protected:
  void SetUp() override {
    auto [sender, receiver] = make_channel<RadioCommand>();
    app.link.command_sender = std::move(sender);
    commands = std::move(receiver);
    app.link.connected = app.link.synced = true;
    ui.keys.pointer_over = true;
  }
  void frame(std::vector<KeyEvent> keys) {
    ui.keys.key_events = std::move(keys);
    space_bar_transmit(app, ui);
  }
  // The PTT states sent since the last call.
  std::vector<int> sent() {
    std::vector<int> out;
    while (auto c = commands.try_recv())
      if (const auto* ptt = c->get_if<RadioCommand::SetPtt>()) out.push_back(ptt->on);
    return out;
  }

  App app;
  FakeUi ui;
  Receiver<RadioCommand> commands;
};

const KeyEvent press{Key::Space, true, false};
const KeyEvent repeat{Key::Space, true, true};
const KeyEvent release{Key::Space, false, false};

TEST_F(SpaceBar, HeldToTalkWithoutTheLock) {
  const Instant before = app.link.last_local_change;
  frame({press});
  EXPECT_TRUE(app.is_transmitting);
  EXPECT_GT(app.link.last_local_change, before);
  frame({repeat});
  frame({repeat});
  EXPECT_THAT(sent(), ElementsAre(1)) << "held: one key-down only";
  frame({release});
  EXPECT_FALSE(app.is_transmitting);
  EXPECT_THAT(sent(), ElementsAre(0));
  frame({press, release});
  EXPECT_FALSE(app.is_transmitting);
  EXPECT_THAT(sent(), ElementsAre(1, 0)) << "a tap inside one frame: on then off";
  EXPECT_EQ(ui.record().repaints, 4);
}

TEST_F(SpaceBar, ToggledWithTheLock) {
  app.tx_lock = true;
  frame({press});
  EXPECT_TRUE(app.is_transmitting);
  frame({release});
  EXPECT_TRUE(app.is_transmitting) << "a release does nothing in toggle mode";
  for (int i = 0; i < 20; ++i) frame({repeat});
  EXPECT_TRUE(app.is_transmitting) << "auto-repeat while held changes nothing";
  frame({press});
  EXPECT_FALSE(app.is_transmitting);
  frame({press, repeat, press});
  EXPECT_TRUE(app.is_transmitting) << "several presses in one frame toggle once";
  EXPECT_THAT(sent(), ElementsAre(1, 0, 1));
}

TEST_F(SpaceBar, NothingWithoutLinkFocusOrPointer) {
  struct Case {
    const char* name;
    void (*setup)(App&, FakeUi&);
  };
  const Case cases[] = {
      {"not synced", [](App& a, FakeUi&) { a.link.synced = false; }},
      {"text field focused", [](App&, FakeUi& u) { u.keys.widget_has_keyboard_focus = true; }},
      {"pointer outside an unfocused strip",
       [](App&, FakeUi& u) {
         u.keys.pointer_over = false;
         u.window_info.focused = false;
       }},
      {"minimised, focused and under the pointer",
       [](App&, FakeUi& u) {
         u.window_info.minimized = true;
         u.window_info.focused = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.keys = {};
    ui.window_info = {};
    SetUp();
    app.is_transmitting = false;
    c.setup(app, ui);
    frame({press});
    EXPECT_FALSE(app.is_transmitting);
    EXPECT_THAT(sent(), IsEmpty());
  }
}

TEST_F(SpaceBar, FocusedStripWithThePointerElsewhere) {
  ui.keys.pointer_over = false;
  ui.window_info.focused = true;
  frame({press});
  EXPECT_TRUE(app.is_transmitting);
}

TEST_F(SpaceBar, NotConnectedChangesOnlyTheLocalState) {
  app.link.connected = false;
  frame({press});
  EXPECT_TRUE(app.is_transmitting);
  EXPECT_THAT(sent(), IsEmpty());
}

// Whole frames on a headless strip.
class WholeFrame : public testing::Test {
 protected:
  void SetUp() override { frame_pacer().use_clock(clock); }
  void TearDown() override { frame_pacer().use_clock(system_clock()); }
  void frame() {
    ui.record().clear();
    strip.frame([&] { update_frame(app, ui, contents); });
  }
  WindowContents contents;  // the frame alone: no window draws anything
  FakeClock clock;
  HeadlessImGui strip{Size{900, 45}};
  FakeUi ui;
  App app;
};

TEST_F(WholeFrame, CloseRequestStillDrawsEveryWindowAndKeepsItsGeometry) {
  frame();  // the first frame of the process may have been another test's
  EXPECT_THAT(ui.record().shown_ids(), ElementsAre("vfo_window", "mid_window", "right_window"));
  ui.viewport("right_window").outer_rect = Rect{710, 120, 320, 520};
  ui.viewport("right_window").inner_rect = Rect{712, 150, 316, 488};
  ui.window_info.close_requested = true;
  frame();
  EXPECT_THAT(ui.record().shown_ids(), ElementsAre("vfo_window", "mid_window", "right_window"));
  EXPECT_EQ(app.windows[WindowRow::Right].geometry.x, 710);
  EXPECT_EQ(app.windows[WindowRow::Right].geometry.y, 120);
}

TEST_F(WholeFrame, FocusedStripRaisesTheWindowsAfterDrawingThem) {
  ui.window_info.focused = true;
  frame();
  EXPECT_EQ(app.focused_window, "root");
  EXPECT_THAT(ui.record().focused, ElementsAre("vfo_window", "mid_window", "right_window", "main_strip"));
  frame();
  EXPECT_THAT(ui.record().focused, IsEmpty());

  // A focused floating window overrides the strip's name.
  ui.viewport("mid_window").focused = true;
  frame();
  EXPECT_EQ(app.focused_window, "mid_window");
  ui.viewport("mid_window").focused = false;
  frame();
  EXPECT_THAT(ui.record().focused, ElementsAre("vfo_window", "mid_window", "right_window", "main_strip"));
}

// The pacer's clock, moving 3 ms at every reading: the time each window
// takes to draw.
class DrawingClock final : public Clock {
 public:
  Instant now() override { return t += 3ms; }
  void sleep_for(ClockDuration d) override {
    sleeps.push_back(d);
    t += d;
  }
  Instant t = Instant(1h);
  std::vector<ClockDuration> sleeps;
};

TEST(PacedWindows, FiveShownWindowsSleepOncePerFrame) {
  DrawingClock clock;
  frame_pacer().use_clock(clock);
  HeadlessImGui strip{Size{900, 45}};
  FakeUi ui;
  App app;
  // With vfo, mid and right: the five paced windows.
  app.windows[WindowRow::Scope].show = app.windows[WindowRow::Clock].show = true;
  for (int i = 0; i < 4; ++i) {
    ui.record().clear();
    strip.frame([&] { update_frame(app, ui, WindowContents{}); });
  }
  frame_pacer().use_clock(system_clock());
  EXPECT_THAT(ui.record().shown_ids(),
              ElementsAre("vfo_window", "mid_window", "right_window", "scope_window", "clock_window"));
  // The first frame only stamps; each later one sleeps once, what the 16 ms
  // since the last stamp leave after the 3 ms its first reading took.
  EXPECT_THAT(clock.sleeps, ElementsAre(ClockDuration(13ms), ClockDuration(13ms), ClockDuration(13ms)));
}

// A push-to-talk press always ends, whichever window the key comes up in and
// wherever the focus goes: whole frames, with the strip and its windows.
class PushToTalk : public WholeFrame {
 protected:
  void SetUp() override {
    WholeFrame::SetUp();
    auto [sender, receiver] = make_channel<RadioCommand>();
    app.link.command_sender = std::move(sender);
    commands = std::move(receiver);
    app.link.connected = app.link.synced = true;
    app.link.last_sent_frequency = app.vfo().frequency;
    // The VFO window takes the Space bar, as its own input does.
    contents.input[row_index(WindowRow::Vfo)] = [](App& a, UiContext& u) { space_bar_in_viewport(a, u, "vfo_window"); };
    frame();
  }
  void frame() {
    WholeFrame::frame();
    ui.keys.key_events.clear();  // the windows' own last one frame already
  }
  std::vector<int> sent() {
    std::vector<int> out;
    while (auto c = commands.try_recv())
      if (const auto* ptt = c->get_if<RadioCommand::SetPtt>()) out.push_back(ptt->on);
    return out;
  }
  // The keyboard's focus on one viewport ("root": the strip), or on none.
  void focus(const std::string& id) {
    ui.window_info.focused = id == "root";
    for (const char* w : {"vfo_window", "mid_window", "right_window"}) ui.viewport(w).focused = id == w;
  }
  void keys(const std::string& id, std::vector<KeyEvent> events) {
    (id == "root" ? ui.keys : ui.viewport_input(id)).key_events = std::move(events);
  }
  Receiver<RadioCommand> commands;
};

TEST_F(PushToTalk, EndsWhenThePressingWindowLosesTheFocus) {
  struct Case {
    const char* name;
    const char* pressed_in;
    const char* focus_after;  // "" : another program
  };
  const Case cases[] = {
      {"VFO window, then a click in the bands window", "vfo_window", "right_window"},
      {"VFO window, then the strip", "vfo_window", "root"},
      {"VFO window, then another program", "vfo_window", ""},
      {"strip, then the VFO window", "root", "vfo_window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    focus(c.pressed_in);
    keys(c.pressed_in, {press});
    frame();
    ASSERT_TRUE(app.is_transmitting);
    keys(c.pressed_in, {repeat});
    frame();
    EXPECT_TRUE(app.is_transmitting) << "held";

    focus(c.focus_after);
    if (*c.focus_after) keys(c.focus_after, {repeat});  // the held key repeats where the focus went
    frame();
    EXPECT_FALSE(app.is_transmitting);
    if (*c.focus_after) keys(c.focus_after, {release});
    frame();
    EXPECT_FALSE(app.is_transmitting);
    EXPECT_THAT(sent(), ElementsAre(1, 0));
  }
}

// With no focus reported (the press came with the pointer over the window),
// the release ends it in whichever window it arrives.
TEST_F(PushToTalk, EndsOnAReleaseInAnyWindow) {
  ui.viewport_input("vfo_window").pointer_over = true;
  for (const char* released_in : {"mid_window", "right_window", "root", "vfo_window"}) {
    SCOPED_TRACE(released_in);
    keys("vfo_window", {press});
    frame();
    ASSERT_TRUE(app.is_transmitting);
    keys(released_in, {release});
    frame();
    EXPECT_FALSE(app.is_transmitting);
    EXPECT_THAT(sent(), ElementsAre(1, 0));
    EXPECT_FALSE(app.push_to_talk_window);
  }
}

}  // namespace
