/*
 * Lists the X server's windows by reading `xwininfo -root -tree` through a pipe and turning each
 * matching line into an XWindow; lines that do not match are skipped, and the list is empty when
 * the pipe cannot open.
 */
#pragma once
// The top-level windows as the X server has them (through xwininfo).
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

struct XWindow {
  std::string name;
  int width = 0, height = 0, x = 0, y = 0;
  unsigned long id = 0;
};

inline std::vector<XWindow> x_windows() {
  std::vector<XWindow> out;
  FILE* pipe = popen("xwininfo -root -tree 2>/dev/null", "r");
  if (!pipe) return out;
  // Groups: 1 the hex id, 2 the quoted name, 3 and 4 width by height, 5 and 6 an x and y offset
  // that may be negative.
  static const std::regex line(R"re(^\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))re");
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::cmatch m;
    if (std::regex_search(buffer, m, line))
      out.push_back({m[2], std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]),
                     std::stoul(m[1], nullptr, 16)});
  }
  pclose(pipe);
  return out;
}
