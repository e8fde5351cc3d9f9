/*
 * Shows an SDL yes/no box with no parent window and returns true only when the button with ID 1,
 * "Oui", was pressed.
 */
#include "platform/toolkit/message_box.hpp"

#include <SDL.h>

bool ask_yes_no(const std::string& title, const std::string& text) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Oui"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Non"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.window = nullptr;
  box.title = title.c_str();
  box.message = text.c_str();
  // Must match the number of entries in buttons.
  box.numbuttons = 2;
  box.buttons = buttons;
  // Any value other than 1 counts as no, including a box closed without a button.
  int answer = 0;
  if (SDL_ShowMessageBox(&box, &answer) != 0) return false;
  return answer == 1;
}
