#pragma once
// The main strip's link status text, as the top bar shows it.
#include <imgui.h>

#include <string>
#include <string_view>

#include "gui/app/app.hpp"

struct LinkStatus {
  std::string text;
  ImU32 color = 0;
};

LinkStatus link_status(const App& app);

// The text as it fits the width in the current font: whole, or cut at a
// character and ended with "…".
std::string fit_text(std::string_view text, float width);
