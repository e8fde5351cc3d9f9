/*
 * Current UTC time as FILETIME 100 ns ticks since 1601, high half first.
 */
#include "platform/wall_clock.hpp"

#include <windows.h>

std::uint64_t system_file_time() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}
