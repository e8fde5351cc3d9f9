// The built program under a window manager, linked to a scripted radio: the
// Space bar held down in the VFO window keys the radio once, and when the
// focus moves while the key is still down the radio is unkeyed once. Nothing
// more reaches the radio while the key stays down, however the focus moves
// (the key's auto-repeat follows the focus from window to window), nor when
// it comes up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "main/program_on_display.hpp"
#include "main/linked_program.hpp"
#include "support/child_process.hpp"
#include "support/civ_frames.hpp"
#include "support/scripted_radio.hpp"
#include "support/temp_dir.hpp"
#include "support/window_manager.hpp"
#include "support/xvfb_display.hpp"

namespace {

using namespace std::chrono_literals;

// The X window of a title, in decimal as xdotool prints window ids.
std::string window_named(const std::string& title) {
  const std::string tree = output_of("xwininfo -root -tree 2>/dev/null");
  const auto at = tree.find(" \"" + title + "\": ");
  if (at == std::string::npos) return {};
  const auto id = tree.rfind("0x", at);
  return std::to_string(std::stoul(tree.substr(id, at - id), nullptr, 16));
}

TEST(PushToTalkUnderAWindowManager, HeldSpaceKeysOnceAndAFocusChangeUnkeysOnce) {
  XvfbDisplay display;
  if (!display.ok()) GTEST_SKIP() << "no Xvfb";
  for (const char* tool : {"xdotool", "openbox", "xprop"})
    if (XvfbDisplay::find_program(tool).empty()) GTEST_SKIP() << "no " << tool;
  WindowManager wm;
  ASSERT_TRUE(WindowManager::running()) << "openbox did not start";

  LinkedProgram linked;
  ASSERT_EQ(linked.start(), "");
  ScriptedRadio& radio = linked.radio;
  const Point connect_at = *linked.connect_at;
  ChildProcess& program = *linked.program;
  const std::string strip_title = "Zorvane --Brevatt-- - V16.1.0";
  const std::string vfo_title = "🎛 Double VFO & Modes";
  for (const std::string& title : {strip_title, vfo_title, std::string("📊 Réception & Métrologie"),
                                   std::string("📋 Bandes, Mémoires & Base EiBi")})
    ASSERT_TRUE(wait_for_window(title, start_limit)) << title;
  const std::string strip = window_named(strip_title);
  const std::string vfo = window_named(vfo_title);
  const std::string meters = window_named("📊 Réception & Métrologie");
  const std::string bands = window_named("📋 Bandes, Mémoires & Base EiBi");
  ASSERT_FALSE(strip.empty() || vfo.empty() || meters.empty() || bands.empty());
  auto click_in = [](const std::string& window, int x, int y) {
    run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  };

  ASSERT_TRUE(linked.connect([&] { click_in(strip, static_cast<int>(connect_at.x), static_cast<int>(connect_at.y)); }))
      << "the connect button never took a click";
  const Bytes receive = to_radio({0x1C, 0x00, 0x00});
  const Bytes transmit = to_radio({0x1C, 0x00, 0x01});
  // The whole-state push ends with the transmit state: the radio was heard.
  ASSERT_TRUE(radio.wait_until([&] { return has_frame(radio, receive); }, start_limit))
      << "the program never synced (" << radio.frames().size() << " frames at the radio)";

  // The transmit commands the radio got from frame `from` on.
  auto keying_since = [&](std::size_t from) {
    std::vector<int> out;
    const auto f = radio.frames();
    for (std::size_t i = from; i < f.size(); ++i) {
      if (f[i] == transmit) out.push_back(1);
      if (f[i] == receive) out.push_back(0);
    }
    return out;
  };

  struct Case {
    const char* name;
    std::function<void()> move_focus;
  };
  const Case cases[] = {
      {"a click on the strip", [&] { click_in(strip, 450, 40); }},
      {"the VFO window minimised", [&] { run("xdotool windowminimize " + vfo); }},
      {"a click on the bands window", [&] { click_in(bands, 8, 300); }},
      {"30 quick focus changes",
       [&] {
         const std::string order[] = {meters, bands, strip, vfo};
         for (int i = 0; i < 30; ++i) run("xdotool windowactivate " + order[i % 4] + " 2>/dev/null");
         // Settled on a window of the program's before the key comes up, as
         // in the other cases: a release no window of ours sees is not this test's.
         run("xdotool windowactivate --sync " + bands + " 2>/dev/null");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run("xdotool windowactivate --sync " + vfo);
    // A click on the VFO window's margin; openbox may drop the first one
    // after bringing a minimised window back.
    auto vfo_focused = [&] { return output_of("xdotool getwindowfocus") == vfo; };
    for (int click = 0; click < 10 && !vfo_focused(); ++click) {
      click_in(vfo, 10, 10);
      wait_until(vfo_focused, 1s);
    }
    ASSERT_TRUE(vfo_focused()) << "the focus is on " << output_of("xdotool getwindowfocus") << ", not on the VFO window "
                               << vfo;
    // The program reads the focus change before the key that follows it.
    const std::size_t before = radio.frames().size();

    run("xdotool keydown space");
    ASSERT_TRUE(radio.wait_until([&] { return keying_since(before).size() >= 1; }, state_limit)) << "Space did not key";
    if (&c == &cases[0]) screenshot("push-to-talk-wm-keyed.png");
    c.move_focus();
    const bool unkeyed = radio.wait_until([&] { return keying_since(before).size() >= 2; }, state_limit);
    // The key stays down well past the start of its auto-repeat (X starts it
    // after 660 ms), which follows the focus into every window it reaches.
    std::this_thread::sleep_for(1500ms);
    run("xdotool keyup space");
    EXPECT_TRUE(unkeyed) << "still keyed after the focus moved";
    // A wheel step over the VFO window after the release: the commands go to
    // the radio in order, so once its frequency frame is in, any transmit
    // command the held key caused is in too.
    const std::size_t released = radio.frames().size();
    run("xdotool windowactivate --sync " + vfo + " 2>/dev/null");
    ASSERT_TRUE(wait_until([&] {
      run("xdotool mousemove --window " + vfo + " 230 220 click 4");
      return radio.wait_until(
          [&] {
            const auto f = radio.frames();
            for (std::size_t i = released; i < f.size(); ++i)
              if (const Bytes body = body_of(f[i]); !body.empty() && body[0] == 0x05) return true;
            return false;
          },
          1s);
    })) << "no frequency frame after the release";
    EXPECT_THAT(keying_since(before), ::testing::ElementsAre(1, 0));
  }

  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  program.wait(state_limit);
  EXPECT_EQ(program.exit_status(), 0);
  const auto keying = keying_since(0);
  ASSERT_FALSE(keying.empty());
  EXPECT_EQ(keying.back(), 0) << "the radio left keyed";
}

}  // namespace
