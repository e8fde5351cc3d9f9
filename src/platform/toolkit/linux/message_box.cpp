/*
 * Asks a yes/no question through SDL_ShowMessageBox with no parent window; Return chooses "Oui"
 * and Escape chooses "Non".
 */
#include "platform/toolkit/message_box.hpp"

#include <SDL.h>

bool ask_yes_no(const std::string& caption, const std::string& text) {
  constexpr int yes = 1;
  constexpr int no = 0;
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, yes, "Oui"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, no, "Non"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.window = nullptr;
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = SDL_arraysize(buttons);
  box.buttons = buttons;
  int pressed = -1;  // stays -1 when the box is closed without a button
  // If the box cannot be shown, the answer counts as no.
  if (SDL_ShowMessageBox(&box, &pressed) != 0) return false;
  return pressed == yes;
}
