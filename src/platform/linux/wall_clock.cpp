#include "platform/wall_clock.hpp"

#include <time.h>

std::uint64_t system_file_time() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
  // Seconds before 1970 are negative here; a count before 1601 does not exist.
  const std::int64_t epoch_seconds = static_cast<std::int64_t>(unix_epoch_file_time / 10'000'000ULL);
  if (now.tv_sec < -epoch_seconds) return 0;
  const auto seconds = static_cast<std::uint64_t>(static_cast<std::int64_t>(now.tv_sec) + epoch_seconds);
  return seconds * 10'000'000ULL + static_cast<std::uint64_t>(now.tv_nsec) / 100ULL;
}
