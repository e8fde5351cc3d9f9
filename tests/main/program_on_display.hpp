#pragma once
// What the runs of the built program on a virtual display share: waiting for
// its windows, the pointer's clicks, and screenshots for a person to look at.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "support/x_windows.hpp"

inline int run(const std::string& command) { return std::system(command.c_str()); }

inline std::optional<XWindow> wait_for_window(const std::string& name,
                                              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    for (const XWindow& w : x_windows())
      if (w.name == name) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// A click at (x, y) on the screen, then time for the program to draw.
inline void click_at(int x, int y) {
  run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The click, then an input frame more, so that every window shows what the click changed.
inline void click_and_redraw(int x, int y) {
  click_at(x, y);
  run("xdotool mousemove_relative 1 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Only when STATION_SCREENSHOT_DIR names a folder.
inline void screenshot(const std::string& name) {
  const char* dir = std::getenv("STATION_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  const std::string path = std::string(dir) + "/" + name;
  run("import -window root '" + path + "' 2>/dev/null");
  std::printf("screenshot: %s\n", path.c_str());
}
