#pragma once
// The Space bar's transmit control, shared by the strip and the VFO window:
// toggled with tx_lock, held to talk without. A held push-to-talk press
// always ends: on a Space release in any viewport of the program, and when
// the viewport that took the press loses the keyboard focus.
#include <string_view>

#include "gui/app/app.hpp"
#include "platform/toolkit/ui_context.hpp"

// The Space bar in one viewport ("root" for the strip). Acts only while
// synced, no widget holds the keyboard, the viewport is not minimised and the
// pointer is over it or it has the focus. Auto-repeat presses of a held key
// change nothing (the toolkit reports a key still held across a focus change
// as repeating, in whichever window it arrives).
void space_bar_in_viewport(App& app, UiContext& ui, std::string_view viewport);

// In every viewport's frame: a Space release ends a push-to-talk press,
// wherever the press was taken.
void end_push_to_talk_on_release(App& app, UiContext& ui);

// After every window of the frame (focused_window is then complete): a
// push-to-talk press whose viewport has lost the focus ends.
void end_push_to_talk_on_focus_loss(App& app, UiContext& ui);
