/*
 * Formats version numbers as dotted text and caches the program's own version string once.
 */
#include "gui/app/version.hpp"

#include <fmt/format.h>

std::string version_text(VersionNumbers version) {
  return fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
}

const std::string& app_version() {
  static const std::string text = version_text(app_version_numbers);
  return text;
}
