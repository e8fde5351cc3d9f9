/*
 * Forwards each frame to update_frame and the exit to the global on_exit.
 */
#include "gui/app/station_app.hpp"

#include "gui/app/frame.hpp"

void StationApp::update(UiContext& ui) { update_frame(app_, ui, contents_); }

void StationApp::on_exit() { ::on_exit(app_); }
