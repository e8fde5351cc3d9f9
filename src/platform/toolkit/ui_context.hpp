#pragma once
// What the application code sees of the toolkit in a frame: the strip's or a
// floating window's context. Tests implement it with made-up records.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/repaint.hpp"
#include "platform/toolkit/viewport.hpp"

// A texture as ImGui's image calls take it (an ImTextureID).
using TextureId = void*;

// Unmultiplied RGBA, row after row, 4 bytes a pixel.
struct ColorImage {
  int width = 0, height = 0;
  std::span<const std::uint8_t> rgba;
};

class UiContext;
using ViewportContent = std::function<void(UiContext&)>;

class UiContext : public RepaintContext {
 public:
  // This viewport's window and input in this frame.
  virtual const ViewportInfo& info() const = 0;
  virtual const ViewportInput& input() const = 0;

  // Shows a floating window for this frame, created on its first frame; its
  // content runs now, in its own ImGui context, before this call returns. A
  // window that a frame does not show is destroyed at that frame's end.
  virtual void show_viewport(std::string_view id, const ViewportOptions& options, const ViewportContent& content) = 0;
  // Brings a viewport (or main_strip_id) to the front, after the frame.
  virtual void focus_viewport(std::string_view id) = 0;
  // Opens an address in the web browser, after the frame.
  virtual void open_url(std::string url) = 0;

  // The handle that other threads keep.
  virtual RepaintHandle repaint_handle() = 0;

  // Linear filtering both ways; the pixels are uploaded only by these calls.
  virtual TextureId create_texture(const ColorImage& image) = 0;
  virtual void replace_texture(TextureId texture, const ColorImage& image) = 0;
  virtual void free_texture(TextureId texture) = 0;

  // The area of the screen that holds the main strip, without the system's
  // panels and docks; empty when the window system does not tell.
  virtual std::optional<Rect> usable_display_area() const { return std::nullopt; }

  // Windows whose draw data is what they last presented are not presented
  // again. This one is, at the end of this frame: for pixels its draw data
  // does not tell (texture uploads already ask for it themselves).
  virtual void request_present() {}
};

// The application object the toolkit runs: its frame, then its exit hook
// once, after the frame that saw the strip's close request.
class ToolkitApp {
 public:
  virtual ~ToolkitApp() = default;
  virtual void update(UiContext& ui) = 0;
  virtual void on_exit() = 0;
};
