#include "gui/app/station_app.hpp"

#include "gui/app/frame.hpp"

void StationApp::update(UiContext& ui) { update_frame(app_, ui); }

void StationApp::on_exit() { ::on_exit(app_); }

std::unique_ptr<ToolkitApp> create_app(UiContext&) { return std::make_unique<StationApp>(build_app()); }
