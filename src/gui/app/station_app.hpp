#pragma once
// The App as the toolkit's application: its frame and its exit hook.
#include <memory>

#include "gui/app/app.hpp"
#include "platform/toolkit/ui_context.hpp"

class StationApp final : public ToolkitApp {
 public:
  explicit StationApp(App app) : app_(std::move(app)) {}
  void update(UiContext& ui) override;
  void on_exit() override;
  App& app() { return app_; }

 private:
  App app_;
};

// The toolkit's creator: the App built from the working directory's settings.
std::unique_ptr<ToolkitApp> create_app(UiContext& ui);
