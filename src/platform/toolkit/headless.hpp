#pragma once
// An ImGui context with no window and no renderer, for widget tests: the
// fonts are built into its atlas as in the real windows, and the test sets
// the pointer and the buttons before each frame.
#include <imgui.h>

#include <memory>
#include <string_view>

#include "platform/toolkit/fonts.hpp"
#include "platform/toolkit/viewport.hpp"

class HeadlessImGui {
 public:
  explicit HeadlessImGui(Size display = {800, 600});
  ~HeadlessImGui();
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // Makes this context current, builds fonts asked for since the last frame
  // and starts a frame of 1/60 s.
  void begin_frame();
  // Ends the frame; the draw data stays readable until the next one.
  void end_frame();
  template <class Draw>
  void frame(Draw&& draw) {
    begin_frame();
    draw();
    end_frame();
  }

  // Pointer and buttons as the next frame sees them; no position: outside.
  void set_pointer(std::optional<Point> position, bool primary_down = false);
  // Text typed on the keyboard, as the toolkit hands SDL's text input on.
  void type(std::string_view utf8);

  ImGuiIO& io();
  ImGuiContext* context() const { return context_; }
  FontBook& fonts() { return *fonts_; }
  const ImDrawData* draw_data() const;

 private:
  ImGuiContext* context_ = nullptr;
  std::unique_ptr<FontBook> fonts_;
};
