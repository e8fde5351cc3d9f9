/*
 * Checks that ask_yes_no answers no when no display can be reached: both display variables are
 * removed around the call and put back afterwards.
 */
#include "platform/toolkit/message_box.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Unsets the variable and returns its old value, or nullopt if it was not set, so the caller can
// restore it.
std::optional<std::string> take_env(const char* name) {
  const char* value = std::getenv(name);
  std::optional<std::string> old = value ? std::optional<std::string>(value) : std::nullopt;
  unsetenv(name);
  return old;
}

TEST(MessageBox, ABoxThatCannotBeShownCountsAsNo) {
  auto display = take_env("DISPLAY");
  auto wayland = take_env("WAYLAND_DISPLAY");
  EXPECT_FALSE(ask_yes_no("Mise à jour disponible", "Voulez-vous ouvrir votre navigateur pour la télécharger ?"));
  if (display) setenv("DISPLAY", display->c_str(), 1);
  if (wayland) setenv("WAYLAND_DISPLAY", wayland->c_str(), 1);
}

}  // namespace
