#pragma once
// A window's toolkit context as a panel sees it: this frame's made-up window
// record and input, and the repaint requests the panel makes.
#include <chrono>
#include <string>
#include <vector>

#include "platform/toolkit/ui_context.hpp"

class PanelUi final : public UiContext {
 public:
  ViewportInfo window;
  ViewportInput keys;
  int repaints = 0;
  std::vector<std::chrono::milliseconds> repaints_after;

  const ViewportInfo& info() const override { return window; }
  const ViewportInput& input() const override { return keys; }
  void show_viewport(std::string_view, const ViewportOptions&, const ViewportContent&) override {}
  void focus_viewport(std::string_view) override {}
  void open_url(std::string) override {}
  RepaintHandle repaint_handle() override { return nullptr; }
  TextureId create_texture(const ColorImage&) override { return nullptr; }
  void replace_texture(TextureId, const ColorImage&) override {}
  void free_texture(TextureId) override {}
  void request_repaint() override { ++repaints; }
  void request_repaint_after(std::chrono::milliseconds delay) override { repaints_after.push_back(delay); }

  // One frame's key events, pressed (with auto-repeats) or released.
  void press(Key key, bool repeat = false) { keys.key_events.push_back({key, true, repeat}); }
  void release(Key key) { keys.key_events.push_back({key, false}); }
  void next_frame() {
    keys.key_events.clear();
    keys.wheel_delta = 0;
    repaints = 0;
    repaints_after.clear();
  }
};
