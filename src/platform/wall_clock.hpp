#pragma once
// The system's calendar time, as a count the station clock turns into dates
// by itself: no time-zone database and no local time of the machine.
#include <cstdint>

// 1970-01-01 00:00:00 UTC in file-time units.
inline constexpr std::uint64_t unix_epoch_file_time = 116'444'736'000'000'000ULL;

// The current UTC time in 100 ns units since 1601-01-01 00:00:00 UTC, read
// from the real-time clock at its full precision; 0 for a time before 1601.
std::uint64_t system_file_time();
