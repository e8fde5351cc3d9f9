#pragma once
// For the runs of the program linked to a scripted radio: the radio, where
// the strip's connect button is, and whether the radio saw a frame.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "database/store.hpp"
#include "gui/app/app.hpp"
#include "gui/app/frame.hpp"
#include "gui/app/link.hpp"
#include "main/program_on_display.hpp"
#include "main/window_binding.hpp"
#include "platform/toolkit/headless.hpp"
#include "support/child_process.hpp"
#include "support/fake_ui.hpp"
#include "support/pty_pair.hpp"
#include "support/scripted_radio.hpp"
#include "support/temp_dir.hpp"

// Where, on the strip, a click connects: found by clicking along a headless
// strip of the same size, whose link goes to a pseudo-terminal of its own.
inline std::optional<Point> connect_button() {
  PtyPair scan_port;
  HeadlessImGui imgui(Size{900, 45});
  App app;
  app.port_name = scan_port.port_name;
  FakeUi ui;
  auto draw = [&](std::optional<Point> pointer, bool down) {
    imgui.set_pointer(pointer, down);
    imgui.frame([&] { update_frame(app, ui, station_window_contents()); });
  };
  draw(std::nullopt, false);
  for (float x = 896; x > 450 && !app.link.connected; x -= 4) {  // the link button is at the right end
    draw(Point{x, 19}, true);
    draw(Point{x, 19}, false);
    if (app.link.connected) {
      disconnect_radio(app);
      return Point{x, 19};
    }
  }
  return std::nullopt;
}

inline bool has_frame(const ScriptedRadio& radio, const Bytes& frame) {
  const auto f = radio.frames();
  return std::find(f.begin(), f.end(), frame) != f.end();
}

// The program started in a folder of its own, its settings pointing at a
// radio on a pseudo-terminal that answers the meter polls (which keeps the
// link up); it connects once its strip's connect button is clicked.
struct LinkedProgram {
  LinkedProgram()
      : radio(pty.master_fd(), [reading = from_radio({0x15, 0x02, 0x10})](const Bytes& frame) {
          const Bytes body = body_of(frame);
          return body == Bytes{0x15, 0x01} || body == Bytes{0x15, 0x02} ? reading : Bytes{};
        }) {}

  // Empty when the program runs; else what stopped it.
  std::string start() {
    init_db();
    if (!upsert_settings({{"port_name", pty.port_name}, {"baud_rate", "115200"}})) return "settings not stored";
    connect_at = connect_button();
    if (!connect_at) return "no connect button on the strip";
    program = std::make_unique<ChildProcess>(std::vector<std::string>{STATION_PROGRAM}, true,
                                             (dir.path() / "stderr.txt").string());
    return {};
  }

  // Clicks the connect button (through `click_connect`) until the radio hears
  // the program. A click that reaches a strip not drawn yet is lost; a taken
  // one makes the worker write at once, so the click is sent again only while
  // no frame at all has come, never over a link that is starting.
  bool connect(const std::function<void()>& click_connect) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      click_connect();
      if (radio.wait_until([&] { return !radio.frames().empty(); }, state_limit)) return true;
      std::printf("connect click %d: no frame at the radio\n", attempt);
    }
    return false;
  }

  TempDir dir;  // first made, last removed: the program ends before it goes
  PtyPair pty;
  ScriptedRadio radio;
  std::optional<Point> connect_at;  // in the strip's own coordinates
  std::unique_ptr<ChildProcess> program;
};
