#pragma once
// The station clock: UTC and Central European time, winter (UTC+1) or summer
// (UTC+2) by the European rule, worked out here from the UTC instant alone.
#include <cstdint>
#include <string>

#include "gui/app/app.hpp"

class UiContext;

struct CalendarRecord {
  std::int32_t year = 1970;
  std::uint8_t month = 1;  // 1..12
  std::uint8_t day = 1;    // 1..31
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  friend bool operator==(const CalendarRecord&, const CalendarRecord&) = default;
};

// The instant, in seconds since 1970-01-01 00:00:00 UTC, shifted by whole hours.
CalendarRecord seconds_to_datetime(std::uint64_t seconds, std::uint32_t offset_hours);
// Day of the last Sunday of March (month 3) or October (month 10) of a year.
int last_sunday(std::int32_t year, int month);
// Summer time is in force from 01:00 UTC on the last Sunday of March to
// 01:00 UTC on the last Sunday of October.
bool is_summer_time(const CalendarRecord& utc);
// The Unix second of a file time; 0 before 1970.
std::uint64_t unix_second_of_file_time(std::uint64_t file_time);

struct ClockTexts {
  std::string utc_time;    // "23:59:59"
  std::string local_time;
  std::string utc_date;    // "2026-03-29"
  std::string local_date;
  bool summer = false;
  friend bool operator==(const ClockTexts&, const ClockTexts&) = default;
};
ClockTexts build_clock_texts(std::uint64_t unix_second);
// How many times the process-wide cache has built its texts.
std::uint64_t clock_text_builds();

// The clock's content for a given second (clock_window_content takes the
// system's). Texts are rebuilt only when the second differs from the cached one.
void draw_station_clock(const App& app, UiContext& ui, std::uint64_t unix_second);
