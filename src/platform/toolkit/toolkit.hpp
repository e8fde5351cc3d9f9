#pragma once
// The GUI toolkit: the main strip as an SDL2 window with OpenGL 3 and its own
// ImGui context, the floating windows as further windows of the same kind,
// frames on input or on a due repaint and otherwise no work at all.
#include <functional>
#include <memory>
#include <string>

#include "platform/result.hpp"
#include "platform/toolkit/ui_context.hpp"

struct StripOptions {
  std::string title;
  Point position{0, 0};        // outer top-left corner
  Size inner_size{900, 45};
};

using AppCreator = std::function<std::unique_ptr<ToolkitApp>(UiContext& ui)>;

// Opens the strip, builds the application and runs its frames on the calling
// thread until the strip closes (its close button, a window manager's close,
// SIGINT or SIGTERM); the application's exit hook runs before this returns.
// The error is a French text for the standard error stream.
Result<void> run_toolkit(const StripOptions& options, const AppCreator& create_app);
