#pragma once
// The toolkit as the code under test sees it, made up and recording. The test
// says what this context's window and each floating viewport report
// (minimised, focus, rectangles, close button, input); the fake records what
// the code asks of the toolkit (viewports shown, focus commands, addresses,
// repaints, texture uploads). Each floating viewport's content runs in a
// headless ImGui context of its own, as in the real toolkit; a panel drawn
// straight into a test's own ImGui frame just uses this context's records.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/ui_context.hpp"

struct TextureUpload {
  bool created = false;  // false: the content of an existing texture replaced
  TextureId texture = nullptr;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // a copy of the pixels handed over
};

struct FakeRecord {
  std::vector<std::pair<std::string, ViewportOptions>> shown;  // in the order shown
  std::vector<std::string> focused;                            // focus commands
  std::vector<std::string> urls;
  int repaints = 0;  // asked on the GUI thread, of a context
  std::vector<std::chrono::milliseconds> repaints_after;
  std::vector<TextureUpload> uploads;
  std::vector<TextureId> freed;
  std::vector<std::string> shown_ids() const {
    std::vector<std::string> ids;
    for (const auto& [id, options] : shown) ids.push_back(id);
    return ids;
  }
  void clear() { *this = FakeRecord{}; }
};

class FakeUi final : public UiContext {
 public:
  // The strip's context, or a window's when the test draws a panel itself.
  explicit FakeUi(Size display = {900, 45}) : own_(std::make_shared<Shared>()), shared_(own_.get()) {
    shared_->display = display;
  }

  ViewportInfo window_info;  // this context's window
  ViewportInput keys;        // and its input

  // One frame's key events, pressed (with auto-repeats) or released.
  void press(Key key, bool repeat = false) { keys.key_events.push_back({key, true, repeat}); }
  void release(Key key) { keys.key_events.push_back({key, false}); }
  // This context's input and repaint requests start again.
  void next_frame() {
    keys.key_events.clear();
    keys.wheel_delta = 0;
    record().repaints = 0;
    record().repaints_after.clear();
  }

  // What each floating viewport reports in the coming frames, by id.
  ViewportInfo& viewport(const std::string& id) { return shared_->windows[id].info; }
  ViewportInput& viewport_input(const std::string& id) { return shared_->windows[id].input; }
  // The headless ImGui context a viewport draws into (made on first show).
  HeadlessImGui& imgui_of(const std::string& id) { return shared_->imgui_for(id); }

  FakeRecord& record() { return shared_->record; }
  // Repaints asked through the handle, from any thread.
  int handle_repaints() const { return shared_->repaint->count.load(); }
  // What usable_display_area() tells; nothing unless a test sets it.
  std::optional<Rect>& display_area() { return shared_->display_area; }
  // At most this many uploads are kept: a further one takes the last place
  // (and its buffer), so a long run copies each image once and grows nothing.
  void keep_uploads(std::size_t count) { shared_->uploads_kept = count; }

  const ViewportInfo& info() const override { return window_info; }
  const ViewportInput& input() const override { return keys; }

  void show_viewport(std::string_view id, const ViewportOptions& options, const ViewportContent& content) override {
    const std::string key(id);
    shared_->record.shown.emplace_back(key, options);
    Shared::Window& w = shared_->windows[key];
    HeadlessImGui& imgui = shared_->imgui_for(key);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    FakeUi child(shared_);
    child.window_info = w.info;
    child.keys = w.input;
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
  std::optional<Rect> usable_display_area() const override { return shared_->display_area; }
  TextureId create_texture(const ColorImage& image) override {
    auto id = reinterpret_cast<TextureId>(++shared_->textures);
    shared_->upload(true, id, image);
    return id;
  }
  void replace_texture(TextureId texture, const ColorImage& image) override { shared_->upload(false, texture, image); }
  void free_texture(TextureId texture) override { shared_->record.freed.push_back(texture); }

 private:
  struct HandleRepaints final : RepaintContext {
    std::atomic<int> count{0};
    void request_repaint() override { ++count; }
    void request_repaint_after(std::chrono::milliseconds) override { ++count; }
  };
  struct Shared {
    struct Window {
      ViewportInfo info;
      ViewportInput input;
    };
    Size display;
    std::optional<Rect> display_area;
    std::map<std::string, Window> windows;
    std::map<std::string, std::unique_ptr<HeadlessImGui>> imgui;
    FakeRecord record;
    std::size_t uploads_kept = std::numeric_limits<std::size_t>::max();
    std::intptr_t textures = 0;
    std::shared_ptr<HandleRepaints> repaint = std::make_shared<HandleRepaints>();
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
    void upload(bool created, TextureId id, const ColorImage& image) {
      std::vector<TextureUpload>& uploads = record.uploads;
      if (uploads.empty() || uploads.size() < uploads_kept) uploads.emplace_back();
      TextureUpload& u = uploads.back();
      u.created = created;
      u.texture = id;
      u.width = image.width;
      u.height = image.height;
      u.rgba.assign(image.rgba.begin(), image.rgba.end());
    }
  };
  explicit FakeUi(Shared* shared) : shared_(shared) {}

  std::shared_ptr<Shared> own_;
  Shared* shared_;
};
