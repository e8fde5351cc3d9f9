#pragma once
// The main strip's link status text, as the top bar shows it.
#include <imgui.h>

#include <string>

#include "gui/app/app.hpp"

struct LinkStatus {
  std::string text;
  ImU32 color = 0;
};

LinkStatus link_status(const App& app);
