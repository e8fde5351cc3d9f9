/*
 * Lays out borderless ImGui windows as panels: top_panel stacks windows down from the top, adding
 * each one's height to a per-thread counter, and central_panel fills the space left below. The
 * counter resets whenever the current ImGui context or its frame count changes, so each context
 * starts each frame at the top. push_frame and pop_frame bracket only Begin, so the frame style
 * applies to the panel window but not to its content.
 */
#include "platform/toolkit/panels.hpp"

#include <cfloat>
#include <string>

namespace {

// Panels stay fixed in place, are never saved to settings, are not brought forward on click, and
// do not scroll with the wheel.
constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoScrollWithMouse;

// How far down this frame's top panels reach in the current context.
float& used_top() {
  struct Used {
    ImGuiContext* context = nullptr;
    int frame = -1;
    float top = 0;
  };
  thread_local Used used;
  if (used.context != ImGui::GetCurrentContext() || used.frame != ImGui::GetFrameCount()) {
    used = {ImGui::GetCurrentContext(), ImGui::GetFrameCount(), 0};
  }
  return used.top;
}

void push_frame(const PanelFrame& frame) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.margin, frame.margin));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.stroke_width);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));  // a panel may be thinner than a window
  ImGui::PushStyleColor(ImGuiCol_WindowBg, frame.fill);
  ImGui::PushStyleColor(ImGuiCol_Border, frame.stroke);
}

void pop_frame() {
  // These counts must match push_frame's pushes: two colours and four style variables.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
}

}  // namespace

PanelFrame default_panel_frame() {
  const ImGuiStyle& style = ImGui::GetStyle();
  PanelFrame frame;
  frame.fill = ImGui::GetColorU32(ImGuiCol_WindowBg);
  // Only the horizontal padding becomes the margin, which push_frame then applies on both axes.
  frame.margin = style.WindowPadding.x;
  return frame;
}

void top_panel(const char* id, const PanelFrame& frame, float min_height, const std::function<void()>& content) {
  float& top = used_top();
  float width = ImGui::GetIO().DisplaySize.x;
  ImGui::SetNextWindowPos(ImVec2(0, top));
  ImGui::SetNextWindowSize(ImVec2(width, 0));  // the height follows the content
  // Width is pinned to the display; the height is at least min_height plus a margin above and
  // below, e.g. min_height 20 with margin 8 gives 36.
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, min_height + 2 * frame.margin), ImVec2(width, FLT_MAX));
  push_frame(frame);
  bool open = ImGui::Begin(id, nullptr, panel_flags | ImGuiWindowFlags_NoScrollbar);
  pop_frame();
  if (open) content();
  // Read before End, while this panel is still the current window, so the next panel starts below
  // it even when its content was skipped.
  top += ImGui::GetWindowHeight();
  ImGui::End();
}

void central_panel(const PanelFrame& frame, const std::function<void()>& content) {
  float top = used_top();
  ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, top));
  // Clamped so that top panels taller than the display leave a zero height rather than a negative
  // one.
  ImGui::SetNextWindowSize(ImVec2(display.x, display.y > top ? display.y - top : 0));
  push_frame(frame);
  bool open = ImGui::Begin("##central_panel", nullptr, panel_flags);
  pop_frame();
  if (open) content();
  ImGui::End();
}
