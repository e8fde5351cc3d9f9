/*
 * Sends the App's commands on the link's command sender behind the link_up or link_open gate, and
 * records the time of local changes.
 */
#include "gui/app/radio_commands.hpp"

#include <utility>

bool link_up(const App& app) { return app.link.connected && app.link.synced && app.link.command_sender.has_value(); }

bool link_open(const App& app) { return app.link.connected && app.link.command_sender.has_value(); }

void send_command(App& app, RadioCommand command) {
  // Nothing is sent when there is no sender, and the send's result is discarded.
  if (app.link.command_sender) (void)app.link.command_sender->send(std::move(command));
}

void send_when_up(App& app, RadioCommand command) {
  if (link_up(app)) send_command(app, std::move(command));
}

void send_when_open(App& app, RadioCommand command) {
  if (link_open(app)) send_command(app, std::move(command));
}

// Takes the current instant from the App's clock.
void stamp_local_change(App& app) { stamp_local_change(app, app.clock->now()); }

void stamp_local_change(App& app, Instant now) { app.link.last_local_change = now; }
