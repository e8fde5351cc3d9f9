#pragma once
// What the runs of the built program on a virtual display share: waiting for
// its windows to be drawn, pointer clicks that wait for what they change, and
// screenshots for a person to look at. Every wait is for a state of the
// screen (or of the radio, in the tests), bounded by a deadline that is reached
// only when something is wrong.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/screen_picture.hpp"
#include "support/deadline.hpp"
#include "support/x_windows.hpp"

// For the program to start and show a window: a sanitizer build on a busy
// two-core machine takes many seconds.
inline const std::chrono::milliseconds start_limit = scaled(std::chrono::seconds(30));
// For the program to take a click or a key and show what it changed.
inline const std::chrono::milliseconds state_limit = scaled(std::chrono::seconds(15));

inline int run(const std::string& command) { return std::system(command.c_str()); }

// Polls `done` until it holds; false at the deadline.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = state_limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline ScreenRegion region_of(const XWindow& w) { return {w.x, w.y, w.width, w.height}; }

// The window once the X server has it (mapped; it may not be drawn yet).
inline std::optional<XWindow> wait_for_window(const std::string& name, std::chrono::milliseconds limit = start_limit) {
  std::optional<XWindow> found;
  wait_until(
      [&] {
        for (const XWindow& w : x_windows())
          if (w.name == name) found = w;
        return found.has_value();
      },
      limit);
  return found;
}

// The region's picture once two grabs in a row are the same.
inline std::optional<ScreenPicture> wait_until_settled(ScreenRegion region,
                                                       std::chrono::milliseconds limit = state_limit) {
  std::optional<ScreenPicture> last = grab_screen(region), settled;
  wait_until(
      [&] {
        auto now = grab_screen(region);
        if (now && last && *now == *last) settled = now;
        last = std::move(now);
        return settled.has_value();
      },
      limit);
  return settled;
}

// The part of the window that none of the others overlaps (the largest piece
// left beside each one in turn); the whole window when they cover it all.
inline ScreenRegion uncovered_part(const XWindow& window, const std::vector<XWindow>& others) {
  ScreenRegion r = region_of(window);
  for (const XWindow& o : others) {
    if (o.id == window.id) continue;
    const int left = std::max(r.x, o.x), right = std::min(r.x + r.width, o.x + o.width);
    const int top = std::max(r.y, o.y), bottom = std::min(r.y + r.height, o.y + o.height);
    if (left >= right || top >= bottom) continue;
    const ScreenRegion pieces[] = {
        {r.x, r.y, left - r.x, r.height},
        {right, r.y, r.x + r.width - right, r.height},
        {r.x, r.y, r.width, top - r.y},
        {r.x, bottom, r.width, r.y + r.height - bottom},
    };
    const ScreenRegion* best = nullptr;
    for (const ScreenRegion& p : pieces)
      if (p.width > 0 && p.height > 0 && (!best || p.width * p.height > best->width * best->height)) best = &p;
    if (best) r = *best;
  }
  return r;
}

// The window once the program has drawn it and its picture holds still. Drawn
// means more than one colour where no other window lies over it: a window not
// yet drawn shows what was there before, the black of the empty screen.
inline std::optional<XWindow> wait_for_drawn_window(const std::string& name,
                                                    std::chrono::milliseconds limit = start_limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  auto window = wait_for_window(name, limit);
  if (!window) {
    std::fprintf(stderr, "%s: never shown\n", name.c_str());
    return std::nullopt;
  }
  auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  };
  if (!wait_until(
          [&] {
            const auto picture = grab_screen(uncovered_part(*window, x_windows()));
            return picture && !picture->one_colour();
          },
          left())) {
    std::fprintf(stderr, "%s: shown, never drawn\n", name.c_str());
    return std::nullopt;
  }
  if (!wait_until_settled(region_of(*window), left())) {
    std::fprintf(stderr, "%s: drawn, never held still\n", name.c_str());
    return std::nullopt;
  }
  return window;
}

inline void move_pointer(int x, int y) { run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)); }

// A click at (x, y) on the screen, pressed and released at once. Two clicks
// sent before the program drew a frame between them may reach it as one: wait
// for what a click changes before the next one.
inline void click(int x, int y) {
  run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// A click at (x, y) whose effect shows in `changes`, a region the pointer's
// hover does not touch: once the region holds still, the click, then the wait
// until the region differs and holds still again. False when it never changed.
inline bool click_and_wait_for_change(int x, int y, ScreenRegion changes,
                                      std::chrono::milliseconds limit = state_limit) {
  const auto before = wait_until_settled(changes, limit);
  if (!before) return false;
  click(x, y);
  if (!wait_until(
          [&] {
            const auto now = grab_screen(changes);
            return now && *now != *before;
          },
          limit))
    return false;
  return wait_until_settled(changes, limit).has_value();
}

// Only when STATION_SCREENSHOT_DIR names a folder; once the screen holds still.
inline void screenshot(const std::string& name) {
  const char* dir = std::getenv("STATION_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  wait_until_settled({0, 0, 1 << 14, 1 << 14});
  const std::string path = std::string(dir) + "/" + name;
  run("import -window root '" + path + "' 2>/dev/null");
  std::printf("screenshot: %s\n", path.c_str());
}
