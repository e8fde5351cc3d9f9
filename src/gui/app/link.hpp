#pragma once
// The GUI thread's half of the radio link: opening and closing it, the link
// steps of every frame (frequency throttle, pending reconnect, event drain,
// link error, EiBi refresh, repaint) and the actions of the top bar's link
// buttons. Everything here runs on the GUI thread.
#include <optional>
#include <string>

#include "comm/radio_command.hpp"
#include "gui/app/app.hpp"
#include "platform/clock.hpp"
#include "platform/repaint.hpp"
#include "platform/result.hpp"

// What the link needs of its surroundings.
struct LinkContext {
  RepaintHandle repaint;  // the toolkit's repaint requests; the worker keeps a copy
};

inline constexpr const char* reconnect_pending_text = "Réaffectation USB... Reconnexion dans 1.5s";

// Closes a link still up, cancels a pending reconnect, opens the serial port
// and starts the radio worker. Fails with "Erreur d'ouverture: {}" and leaves
// the App disconnected.
Result<void> connect_radio(App& app, const LinkContext& link);
// Transmit off when transmitting, quit, an 80 ms wait, then the stop flag and
// the worker joined; the worker drops what is still queued and ends with
// transmit-off when it may have keyed the radio. Cancels a pending reconnect.
// Safe without a link. Then both audio bridges stop.
void disconnect_radio(App& app);
// All of disconnect_radio but the bridges' stop, for the exit, which saves
// the settings in between.
void end_radio_link(App& app);

// The App's whole radio state, to the radio, in 30 commands.
void push_radio_state(App& app);

// What one drain found, for the steps after it.
struct DrainResult {
  bool repaint_wanted = false;
  bool frequency_changed = false;  // the EiBi lists are due for a refresh
  std::optional<std::string> link_error;
};

// The link steps of a frame, in the order the frame calls them.
void throttle_frequency(App& app, RepaintContext& repaint, Instant now);
void run_pending_reconnect(App& app, const LinkContext& link, Instant now);
DrainResult drain_radio_events(App& app, Instant now);
void handle_link_error(App& app, const DrainResult& drain, Instant now);
void refresh_eibi_after_drain(App& app, const DrainResult& drain);
void repaint_after_drain(RepaintContext& repaint, const DrainResult& drain);

// All of the above, in order. The drain and the three steps after it do
// nothing while there is no event channel.
void run_link_steps(App& app, const LinkContext& link, Instant now);

// The link buttons of the top bar.
// " Connecter le Transceiver ": a failure goes to the standard error stream.
void connect_clicked(App& app, const LinkContext& link);
// " Déconnecter ".
void disconnect_clicked(App& app);
// "Allumer": while disconnected it connects and sends power on; while
// connected and not yet heard it sends power on again. Either way the link
// may reconnect twice while the radio's USB port comes back.
void power_on_clicked(App& app, const LinkContext& link);
// "Éteindre": power off, 300 ms for the worker to write it, then disconnect.
void power_off_clicked(App& app);
