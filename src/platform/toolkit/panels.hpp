#pragma once
// Panels that tile a viewport: top panels first, then one central panel
// that fills the rest. Each is an ImGui window with a frame of its own.
#include <imgui.h>

#include <functional>

struct PanelFrame {
  ImU32 fill = IM_COL32(0, 0, 0, 255);
  float margin = 0;        // inner margin on every side
  float rounding = 0;
  float stroke_width = 0;
  ImU32 stroke = IM_COL32(0, 0, 0, 0);
};

// The style's window background and padding.
PanelFrame default_panel_frame();

// A panel across the top of what earlier panels of this frame left; its height
// follows its content, at least min_height inside the margins.
void top_panel(const char* id, const PanelFrame& frame, float min_height, const std::function<void()>& content);
// The rest of the viewport below this frame's top panels.
void central_panel(const PanelFrame& frame, const std::function<void()>& content);
