#pragma once
// A UiContext with made-up window records: the test says what each viewport
// reports (minimised, focus, rectangles, close button, input), and the fake
// records what the code asks of the toolkit. Each viewport's content runs in
// a headless ImGui context of its own, as in the real toolkit.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/ui_context.hpp"

struct FakeRecord {
  std::vector<std::pair<std::string, ViewportOptions>> shown;  // in the order shown
  std::vector<std::string> focused;                            // focus commands
  std::vector<std::string> urls;
  int repaints = 0;
  std::vector<std::chrono::milliseconds> repaints_after;
  std::vector<std::string> shown_ids() const {
    std::vector<std::string> ids;
    for (const auto& [id, options] : shown) ids.push_back(id);
    return ids;
  }
  void clear() { *this = FakeRecord{}; }
};

class FakeUi final : public UiContext {
 public:
  // The strip's context (or, given a parent, a viewport's).
  explicit FakeUi(Size display = {900, 45}) : own_(std::make_shared<Shared>()), shared_(own_.get()) {
    shared_->display = display;
  }

  ViewportInfo strip_info;   // this context's window
  ViewportInput strip_input;

  // What each floating viewport reports in the coming frames, by id.
  ViewportInfo& window(const std::string& id) { return shared_->windows[id].info; }
  ViewportInput& window_input(const std::string& id) { return shared_->windows[id].input; }
  // The headless ImGui context a viewport draws into (made on first show).
  HeadlessImGui& imgui_of(const std::string& id) { return shared_->imgui_for(id); }

  FakeRecord& record() { return shared_->record; }

  const ViewportInfo& info() const override { return strip_info; }
  const ViewportInput& input() const override { return strip_input; }

  void show_viewport(std::string_view id, const ViewportOptions& options, const ViewportContent& content) override {
    const std::string key(id);
    shared_->record.shown.emplace_back(key, options);
    Shared::Window& w = shared_->windows[key];
    HeadlessImGui& imgui = shared_->imgui_for(key);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    FakeUi child(shared_);
    child.strip_info = w.info;
    child.strip_input = w.input;
    imgui.begin_frame();
    content(child);
    imgui.end_frame();
    ImGui::SetCurrentContext(previous);
    w.info.close_requested = false;  // a close button press lasts one frame
    w.input.key_events.clear();
  }
  void focus_viewport(std::string_view id) override { shared_->record.focused.emplace_back(id); }
  void open_url(std::string url) override { shared_->record.urls.push_back(std::move(url)); }
  RepaintHandle repaint_handle() override { return shared_->repaint; }
  void request_repaint() override { ++shared_->record.repaints; }
  void request_repaint_after(std::chrono::milliseconds delay) override {
    shared_->record.repaints_after.push_back(delay);
  }
  TextureId create_texture(const ColorImage&) override { return reinterpret_cast<TextureId>(++shared_->textures); }
  void replace_texture(TextureId, const ColorImage&) override {}
  void free_texture(TextureId) override {}

 private:
  struct Shared;
  struct Forward final : RepaintContext {
    Shared* shared = nullptr;
    void request_repaint() override { ++shared->record.repaints; }
    void request_repaint_after(std::chrono::milliseconds delay) override {
      shared->record.repaints_after.push_back(delay);
    }
  };
  struct Shared {
    struct Window {
      ViewportInfo info;
      ViewportInput input;
    };
    Size display;
    std::map<std::string, Window> windows;
    std::map<std::string, std::unique_ptr<HeadlessImGui>> imgui;
    FakeRecord record;
    std::intptr_t textures = 0;
    std::shared_ptr<Forward> repaint = std::make_shared<Forward>();
    Shared() { repaint->shared = this; }
    HeadlessImGui& imgui_for(const std::string& id) {
      auto& slot = imgui[id];
      if (!slot) {
        Size size{800, 800};
        if (auto it = windows.find(id); it != windows.end() && it->second.info.inner_rect)
          size = Size{it->second.info.inner_rect->width, it->second.info.inner_rect->height};
        slot = std::make_unique<HeadlessImGui>(size);
      }
      return *slot;
    }
  };
  explicit FakeUi(Shared* shared) : shared_(shared) {}

  std::shared_ptr<Shared> own_;
  Shared* shared_;
};
