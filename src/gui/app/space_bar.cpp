#include "gui/app/space_bar.hpp"

#include "gui/app/radio_commands.hpp"

namespace {

// A first press, not an auto-repeat of a key already held.
bool first_press(const ViewportInput& input, Key key) {
  for (const KeyEvent& e : input.key_events)
    if (e.key == key && e.pressed && !e.repeat) return true;
  return false;
}

void set_transmit(App& app, RepaintContext& repaint, bool on) {
  stamp_local_change(app);  // holds off the radio's echo of the old state
  app.is_transmitting = on;
  send_when_open(app, RadioCommand::SetPtt{on});
  repaint.request_repaint();
}

void end_push_to_talk(App& app, RepaintContext& repaint) {
  app.push_to_talk_window.reset();
  if (app.is_transmitting) set_transmit(app, repaint, false);
}

}  // namespace

void end_push_to_talk_on_release(App& app, UiContext& ui) {
  if (!app.push_to_talk_window) return;
  if (!app.is_transmitting) {
    app.push_to_talk_window.reset();  // ended otherwise (button, radio, link)
    return;
  }
  if (ui.input().key_released(Key::Space)) end_push_to_talk(app, ui);
}

void end_push_to_talk_on_focus_loss(App& app, UiContext& ui) {
  if (!app.push_to_talk_window) return;
  if (!app.is_transmitting) {
    app.push_to_talk_window.reset();
    return;
  }
  if (app.push_to_talk_focused && app.focused_window != app.push_to_talk_window) end_push_to_talk(app, ui);
}

void space_bar_in_viewport(App& app, UiContext& ui, std::string_view viewport) {
  end_push_to_talk_on_release(app, ui);

  const ViewportInput& input = ui.input();
  const bool focused = ui.info().focused.value_or(false);
  if (input.widget_has_keyboard_focus || !(input.pointer_over || focused) || !app.link.synced) return;
  if (ui.info().minimized.value_or(false)) return;  // a window out of sight never keys

  const bool pressed = first_press(input, Key::Space);
  if (app.tx_lock) {
    if (pressed) set_transmit(app, ui, !app.is_transmitting);
    return;
  }
  if (pressed && !app.is_transmitting) {
    set_transmit(app, ui, true);
    app.push_to_talk_window = std::string(viewport);
    app.push_to_talk_focused = focused;
  }
  // A release also ends a transmission keyed with the button.
  if (input.key_released(Key::Space) && app.is_transmitting) {
    app.push_to_talk_window.reset();
    set_transmit(app, ui, false);
  }
}
