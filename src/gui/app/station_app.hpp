#pragma once
// The App as the toolkit's application: its frame, with what the windows
// draw, and its exit hook.
#include <memory>

#include "gui/app/app.hpp"
#include "gui/app/floating_windows.hpp"
#include "platform/toolkit/ui_context.hpp"

class StationApp final : public ToolkitApp {
 public:
  StationApp(App app, const WindowContents& contents) : app_(std::move(app)), contents_(contents) {}
  void update(UiContext& ui) override;
  void on_exit() override;
  App& app() { return app_; }

 private:
  App app_;
  const WindowContents& contents_;
};
