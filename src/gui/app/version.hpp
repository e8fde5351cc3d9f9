#pragma once
// The program's own version, as numbers and as text.
#include <compare>
#include <cstdint>
#include <string>

// Compared part by part, major first.
struct VersionNumbers {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const VersionNumbers&) const = default;
};

inline constexpr VersionNumbers app_version_numbers{16, 1, 0};

// "major.minor.patch".
std::string version_text(VersionNumbers version);

// "16.1.0", made once and never changed.
const std::string& app_version();

// Appends the program's version to a text being built ("v" -> "v16.1.0").
inline void format_version(std::string& text) { text += app_version(); }
