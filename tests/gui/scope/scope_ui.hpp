#pragma once
// The scope window's toolkit context in a headless test: made-up window
// record and input, the repaint requests, and every texture upload with a
// copy of the pixels it was handed.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/toolkit/ui_context.hpp"

struct TextureUpload {
  bool created = false;  // false: the content of an existing texture replaced
  TextureId texture = nullptr;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

class ScopeUi final : public UiContext {
 public:
  ViewportInfo window;
  ViewportInput keys;
  std::vector<std::chrono::milliseconds> repaints_after;
  std::vector<TextureUpload> uploads;
  std::vector<TextureId> freed;

  const ViewportInfo& info() const override { return window; }
  const ViewportInput& input() const override { return keys; }
  void show_viewport(std::string_view, const ViewportOptions&, const ViewportContent&) override {}
  void focus_viewport(std::string_view) override {}
  void open_url(std::string) override {}
  RepaintHandle repaint_handle() override { return nullptr; }
  void request_repaint() override {}
  void request_repaint_after(std::chrono::milliseconds delay) override { repaints_after.push_back(delay); }

  TextureId create_texture(const ColorImage& image) override {
    auto id = reinterpret_cast<TextureId>(static_cast<std::intptr_t>(++made_));
    record(true, id, image);
    return id;
  }
  void replace_texture(TextureId texture, const ColorImage& image) override { record(false, texture, image); }
  void free_texture(TextureId texture) override { freed.push_back(texture); }

 private:
  void record(bool created, TextureId id, const ColorImage& image) {
    uploads.push_back({created, id, image.width, image.height, {image.rgba.begin(), image.rgba.end()}});
  }
  std::intptr_t made_ = 0;
};
