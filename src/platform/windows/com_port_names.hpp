#pragma once
// The port list as the operator reads it: each "COM<n>" once, in number
// order (COM2 before COM10); other names (printer ports, blanks) left out.
#include <algorithm>
#include <string>
#include <vector>

inline int com_port_number(const std::string& name) {
  if (name.size() < 4 || name.size() > 7 || name.compare(0, 3, "COM") != 0) return 0;
  int n = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

inline std::vector<std::string> com_port_names(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& n) { return com_port_number(n) <= 0; });
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return com_port_number(a) < com_port_number(b); });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}
