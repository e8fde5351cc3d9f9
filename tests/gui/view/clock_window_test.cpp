// The station clock on injected instants: the summer rule one second either
// side of each change, calendar edges, the per-second text cache.
#include "gui/view/clock_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>

#include "support/fake_ui.hpp"
#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/panels.hpp"
#include "platform/wall_clock.hpp"

namespace {

// The first two texts are times and the next two are dates. The second of each pair runs one hour
// ahead of the first, or two when the final summer flag is set.
struct Edge {
  const char* name;
  std::uint64_t second;
  ClockTexts texts;
};

TEST(StationClock, SummerRuleAndCalendarEdges) {
  // Each change is checked one second before and at 01:00:00 UTC on the last Sunday of March and
  // October. For example, 00:59:59 shows 01:59:59, and the next second shows 03:00:00. In 2100,
  // February 28 at 23:59:59 UTC is already March 1 in the second date.
  const Edge edges[] = {
      {"1970 first second", 0, {"00:00:00", "01:00:00", "1970-01-01", "1970-01-01", false}},
      {"2026 before summer", 1774745999, {"00:59:59", "01:59:59", "2026-03-29", "2026-03-29", false}},
      {"2026 summer starts", 1774746000, {"01:00:00", "03:00:00", "2026-03-29", "2026-03-29", true}},
      {"2026 summer ends soon", 1792889999, {"00:59:59", "02:59:59", "2026-10-25", "2026-10-25", true}},
      {"2026 winter again", 1792890000, {"01:00:00", "02:00:00", "2026-10-25", "2026-10-25", false}},
      {"2027 before summer", 1806195599, {"00:59:59", "01:59:59", "2027-03-28", "2027-03-28", false}},
      {"2027 summer starts", 1806195600, {"01:00:00", "03:00:00", "2027-03-28", "2027-03-28", true}},
      {"2027 summer ends soon", 1824944399, {"00:59:59", "02:59:59", "2027-10-31", "2027-10-31", true}},
      {"2027 winter again", 1824944400, {"01:00:00", "02:00:00", "2027-10-31", "2027-10-31", false}},
      {"leap day", 1709208000, {"12:00:00", "13:00:00", "2024-02-29", "2024-02-29", false}},
      {"2100 is no leap year", 4107542399, {"23:59:59", "00:59:59", "2100-02-28", "2100-03-01", false}},
      {"2100-03-01", 4107542400, {"00:00:00", "01:00:00", "2100-03-01", "2100-03-01", false}},
      {"new year comes first in Europe", 1767223800, {"23:30:00", "00:30:00", "2025-12-31", "2026-01-01", false}},
  };
  for (const auto& e : edges) EXPECT_EQ(build_clock_texts(e.second), e.texts) << e.name;

  // The machine's own time zone plays no part.
#ifndef _WIN32
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  // tzset makes the C library reread TZ after each change. The old value is restored, or TZ is
  // unset if it was absent.
  setenv("TZ", "Pacific/Auckland", 1);
  tzset();
  for (const auto& e : edges) EXPECT_EQ(build_clock_texts(e.second), e.texts) << e.name << " in Auckland";
  if (old_tz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
#endif
}

TEST(StationClock, CalendarAgreesWithTheCivilCalendar) {
  using namespace std::chrono;
  std::mt19937_64 rng(1970);
  for (int i = 0; i < 20000; ++i) {
    // A fixed seed gives the same draws on every run. The offset, in hours, is added to the second
    // before the civil split.
    const std::uint64_t s = rng() % 253402300800ULL;  // up to 9999-12-31
    const std::uint32_t offset = static_cast<std::uint32_t>(rng() % 3);
    const sys_seconds t{seconds{static_cast<long long>(s + 3600ULL * offset)}};
    const year_month_day ymd{floor<days>(t)};
    const hh_mm_ss hms{t - floor<days>(t)};
    const CalendarRecord expected{static_cast<int>(ymd.year()), static_cast<std::uint8_t>(unsigned(ymd.month())),
                                  static_cast<std::uint8_t>(unsigned(ymd.day())),
                                  static_cast<std::uint8_t>(hms.hours().count()),
                                  static_cast<std::uint8_t>(hms.minutes().count()),
                                  static_cast<std::uint8_t>(hms.seconds().count())};
    ASSERT_EQ(seconds_to_datetime(s, offset), expected) << s << " +" << offset;
  }
  // The largest second still gives an answer, and at once.
  EXPECT_EQ(seconds_to_datetime(~0ULL, 2).second, 15);
}

TEST(StationClock, LastSundayIsTheGregorianOne) {
  using namespace std::chrono;
  // Both months are compared against the standard library's last-weekday calendar for every year
  // from 1970 through 2500.
  for (int y = 1970; y <= 2500; ++y)
    for (unsigned m : {3u, 10u}) {
      const year_month_weekday_last last{year{y}, month{m}, weekday_last{Sunday}};
      EXPECT_EQ(last_sunday(y, static_cast<int>(m)), static_cast<int>(unsigned(year_month_day{last}.day())))
          << y << "-" << m;
    }
}

TEST(StationClock, FileTimeBefore1970IsTheFirstSecond) {
  EXPECT_EQ(unix_second_of_file_time(0), 0u);
  EXPECT_EQ(unix_second_of_file_time(unix_epoch_file_time - 1), 0u);
  // Ticks run ten million to the second, and the fraction is dropped: 17'747'459'999'999'999 ticks
  // give 1'774'745'999.
  EXPECT_EQ(unix_second_of_file_time(unix_epoch_file_time + 17'747'459'999'999'999ULL), 1774745999u);
  // The system's clock reads as a time after this code was written.
  EXPECT_GT(unix_second_of_file_time(system_file_time()), 1765000000u);
}

TEST(StationClock, TextsAreBuiltOncePerSecondAndTheWindowRepaintsEveryQuarter) {
  HeadlessImGui imgui({267, 140});
  FakeUi ui;
  App app;
  auto draw = [&](std::uint64_t second) {
    imgui.frame([&] { central_panel(default_panel_frame(), [&] { draw_station_clock(app, ui, second); }); });
  };
  // The first draw may build the texts, so the count is taken after it. Two more draws in the same
  // second add nothing, and the next second adds one.
  draw(1774745999);
  const std::uint64_t builds = clock_text_builds();
  draw(1774745999);
  draw(1774745999);
  EXPECT_EQ(clock_text_builds(), builds);
  draw(1774746000);
  EXPECT_EQ(clock_text_builds(), builds + 1);
  // Each of the four draws asks for a repaint after 250 ms.
  EXPECT_EQ(ui.record().repaints_after, std::vector<std::chrono::milliseconds>(4, std::chrono::milliseconds(250)));
}

}  // namespace
