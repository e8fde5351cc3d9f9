#pragma once
// How the App's operations reach the radio: the command channel's sending
// end, the gate ahead of it, and the stamp that holds off the radio's echoes
// of the state a local change replaces (500 ms, see the drain in link.cpp).
#include "comm/radio_command.hpp"
#include "gui/app/app.hpp"
#include "platform/clock.hpp"

// The link can take the panels' settings: connected, heard from, and a sender exists.
bool link_up(const App& app);
// The port is open: connected and a sender exists. The levels, the scope,
// the transmit key and the call launcher send as soon as this holds; the
// first contact's whole-state push repeats them anyway.
bool link_open(const App& app);

// Sends on command_sender when there is one; a send to an ended worker is dropped.
void send_command(App& app, RadioCommand command);
// The same behind one of the two gates above.
void send_when_up(App& app, RadioCommand command);
void send_when_open(App& app, RadioCommand command);

// last_local_change := now, on the App's clock or at the given instant.
void stamp_local_change(App& app);
void stamp_local_change(App& app, Instant now);
