#pragma once
// A headless ImGui window (800 x 700 unless told) on an 800 x 700 display, driven frame by frame
// with a pointer position and the primary button, and the controls' places
// as the widgets noted them in the last frame.
#include <imgui.h>

#include <functional>
#include <optional>
#include <string>

#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/headless.hpp"

class WidgetFrame {
 public:
  using Draw = std::function<void()>;

  explicit WidgetFrame(Draw draw, Size window = {800, 700}) : window_(window), draw_(std::move(draw)) {
    // Two frames: fonts built and the window known, so hovering works.
    run();
    run();
  }

  void run(std::optional<Point> pointer = std::nullopt, bool down = false) {
    imgui_.set_pointer(pointer, down);
    imgui_.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(window_.width, window_.height));
      ImGui::Begin("widgets", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
      draw_();
      ImGui::End();
    });
  }

  // The centre of a control, or of a point inside it at fractions of its size.
  Point at(const std::string& name, float fx = 0.5f, float fy = 0.5f) const {
    std::optional<ImRect> r = targets_.find(name);
    if (!r) return {-1000, -1000};
    return {r->Min.x + fx * r->GetWidth(), r->Min.y + fy * r->GetHeight()};
  }
  std::optional<ImRect> rect(const std::string& name) const { return targets_.find(name); }

  // Hover, press, release at one place: one click.
  void click(Point p) {
    run(p, false);
    run(p, true);
    run(p, false);
  }
  // After a frame that draws the control as it now stands.
  void click(const std::string& name) {
    run();
    click(at(name));
  }

  HeadlessImGui& imgui() { return imgui_; }

 private:
  ClickTargets targets_;
  HeadlessImGui imgui_{{800, 700}};
  Size window_;
  Draw draw_;
};
