/*
 * Hands an address to SDL_OpenURL and reports SDL's error text if it fails.
 */
#include "platform/toolkit/browser.hpp"

#include <SDL.h>

Result<void> open_in_browser(const std::string& address) {
  if (SDL_OpenURL(address.c_str()) != 0) return fail(SDL_GetError());
  return {};
}
