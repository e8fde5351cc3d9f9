#pragma once
// What the program tests under a window manager share: a command's output,
// and openbox on the test's display.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "support/child_process.hpp"

// The command's standard output, without its trailing line ends and spaces.
inline std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Openbox on the test's display, ended with the object.
class WindowManager {
 public:
  WindowManager() : openbox_({"openbox"}, false) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!running() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // It has announced itself on the root window.
  static bool running() {
    return output_of("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
  }

 private:
  ChildProcess openbox_;
};
