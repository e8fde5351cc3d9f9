/*
 * Draws the station clock from the system clock, turning its file time into a Unix second and
 * showing UTC and Central European time as two rows, each with a centred date. seconds_to_datetime
 * removes whole 400-year cycles before handing the day count to <chrono>. is_summer_time uses
 * last_sunday to place the European switches at 01:00 UTC, and build_clock_texts shifts by one or
 * two hours to match. The texts sit in a process-wide cache guarded by a mutex and are rebuilt
 * only when the second changes. Each drawing asks for another repaint 250 ms later so the seconds
 * keep moving.
 */
#include "gui/view/clock_window.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <optional>

#include "gui/view/window_contents.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/ui_context.hpp"
#include "platform/wall_clock.hpp"

namespace {

constexpr std::uint64_t seconds_per_day = 86'400;
// 400 × 365 days plus 97 leap days, which is 146'097.
constexpr std::uint64_t days_per_400_years = 146'097;

struct ClockColors {
  ImU32 label, utc_time, local_time, date;
};

// Only Theme::Light gets the first palette; every other theme gets the second.
ClockColors clock_colors(Theme theme) {
  if (theme == Theme::Light) return {rgb(80, 80, 85), rgb(13, 71, 161), rgb(46, 125, 50), rgb(160, 160, 160)};
  return {rgb(220, 220, 220), rgb(100, 200, 255), rgb(0, 230, 118), rgb(160, 160, 160)};
}

// second stays empty until the first build, so the first draw always builds. builds counts every
// rebuild, for clock_text_builds.
struct ClockCache {
  std::mutex lock;
  std::optional<std::uint64_t> second;
  ClockTexts texts;
  std::uint64_t builds = 0;
};

// A function-local static, so it is built on first use and shared by every caller in the process.
ClockCache& clock_cache() {
  static ClockCache cache;
  return cache;
}

// Label at the left, the time against the right edge, both 10 px in.
void clock_row(std::string_view label, ImU32 label_color, std::string_view time, ImU32 time_color) {
  // Both parts are centred vertically in the taller of the two heights. For example, a label 18 px
  // high and a time 26 px high put the label floor((26 - 18) / 2) = 4 px lower.
  const ImVec2 label_size = text_extent(FontFace::Strong, 16, label);
  const ImVec2 time_size = text_extent(FontFace::MonospaceStrong, 22, time);
  const float height = std::max(label_size.y, time_size.y);
  const float left = ImGui::GetCursorPosX();
  const float top = ImGui::GetCursorPosY();
  const float right = left + ImGui::GetContentRegionAvail().x;

  ImGui::SetCursorPos(ImVec2(left + 10, top + std::floor((height - label_size.y) * 0.5f)));
  styled_label(FontFace::Strong, 16, label_color, label);
  ImGui::SameLine(0, 0);
  // The max keeps a time wider than the row from starting left of the row.
  ImGui::SetCursorPos(ImVec2(std::max(left, right - 10 - time_size.x), top + std::floor((height - time_size.y) * 0.5f)));
  styled_label(FontFace::MonospaceStrong, 22, time_color, time);
  // SetCursorPos was used above, so the cursor is moved back to the left edge and below the row by
  // hand.
  ImGui::SetCursorPos(ImVec2(left, top + height + ImGui::GetStyle().ItemSpacing.y));
}

void centred_date(std::string_view text, ImU32 color) {
  center_next(text_extent(FontFace::Proportional, 11, text).x);
  styled_label(FontFace::Proportional, 11, color, text);
}

}  // namespace

CalendarRecord seconds_to_datetime(std::uint64_t seconds, std::uint32_t offset_hours) {
  using namespace std::chrono;
  const std::uint64_t shift = std::uint64_t{3600} * offset_hours;
  // Saturates rather than wrapping when the hour shift would overflow.
  const std::uint64_t t = seconds > std::numeric_limits<std::uint64_t>::max() - shift
                              ? std::numeric_limits<std::uint64_t>::max()
                              : seconds + shift;
  // The calendar repeats every 400 years, weekdays included: whole cycles
  // come off first, so that any instant lies within the years <chrono> holds.
  const std::uint64_t all_days = t / seconds_per_day;
  const auto cycles = static_cast<std::int64_t>(all_days / days_per_400_years);
  // The remainder is under 146'097 days, so the date falls between 1970 and 2369. For example,
  // all_days = 146'097 gives cycles = 1 and remainder 0, which is 1970-01-01 and so year 2370.
  const year_month_day date{sys_days{days{static_cast<int>(all_days % days_per_400_years)}}};
  const std::int64_t year = static_cast<int>(date.year()) + cycles * 400;

  // Seconds into the day. For example, t = 90'061 gives day 1 (1970-01-02) and r = 3'661, which is
  // 01:01:01.
  const std::uint64_t r = t % seconds_per_day;
  return {static_cast<std::int32_t>(year),
          static_cast<std::uint8_t>(unsigned(date.month())),
          static_cast<std::uint8_t>(unsigned(date.day())),
          static_cast<std::uint8_t>(r / 3600),
          static_cast<std::uint8_t>(r / 60 % 60),
          static_cast<std::uint8_t>(r % 60)};
}

int last_sunday(std::int32_t y, int month) {
  using namespace std::chrono;
  // The same year of the 400-year cycle, within the years <chrono> holds.
  const int in_cycle = 2000 + static_cast<int>((y % 400 + 400) % 400);
  const year_month_weekday_last last{year{in_cycle}, std::chrono::month{static_cast<unsigned>(month)},
                                     weekday_last{Sunday}};
  return static_cast<int>(unsigned(year_month_day{last}.day()));
}

bool is_summer_time(const CalendarRecord& utc) {
  // November to February are always winter and April to September always summer. Only March and
  // October need the day of the switch.
  if (utc.month < 3 || utc.month > 10) return false;
  if (utc.month > 3 && utc.month < 10) return true;
  const int s = last_sunday(utc.year, utc.month);
  // In March, summer time starts on the last Sunday from 01:00 UTC. If s = 29, then day 29 at hour
  // 0 is still winter and at hour 1 it is summer.
  if (utc.month == 3) return utc.day > s || (utc.day == s && utc.hour >= 1);
  // In October, summer time holds before the last Sunday and on that Sunday until 00:59 UTC.
  return utc.day < s || (utc.day == s && utc.hour < 1);
}

std::uint64_t unix_second_of_file_time(std::uint64_t file_time) {
  // Ten million ticks per second, as the division shows. Times before the Unix epoch clamp to 0.
  return file_time >= unix_epoch_file_time ? (file_time - unix_epoch_file_time) / 10'000'000ULL : 0;
}

ClockTexts build_clock_texts(std::uint64_t unix_second) {
  const CalendarRecord utc = seconds_to_datetime(unix_second, 0);
  const bool summer = is_summer_time(utc);
  // The summer flag is judged from the UTC record, never from the local one.
  const CalendarRecord local = seconds_to_datetime(unix_second, summer ? 2 : 1);
  auto time_text = [](const CalendarRecord& c) { return fmt::format("{:02}:{:02}:{:02}", c.hour, c.minute, c.second); };
  auto date_text = [](const CalendarRecord& c) { return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day); };
  return {time_text(utc), time_text(local), date_text(utc), date_text(local), summer};
}

std::uint64_t clock_text_builds() {
  ClockCache& cache = clock_cache();
  // Locks so that the count is not read while a draw is rebuilding it.
  std::lock_guard hold(cache.lock);
  return cache.builds;
}

void draw_station_clock(const App& app, UiContext& ui, std::uint64_t unix_second) {
  ClockCache& cache = clock_cache();
  // Held for the whole drawing: the texts drawn are the cache's own.
  std::lock_guard hold(cache.lock);
  // An empty optional never equals a second, so the first call rebuilds.
  if (cache.second != unix_second) {
    cache.texts = build_clock_texts(unix_second);
    cache.second = unix_second;
    ++cache.builds;
  }
  // This reference is valid only while hold is held, which is why the lock spans the whole
  // drawing.
  const ClockTexts& texts = cache.texts;
  const ClockColors colors = clock_colors(app.selected_theme);

  add_space(8);
  clock_row("UTC :", colors.label, texts.utc_time, colors.utc_time);
  centred_date("Date UTC : " + texts.utc_date, colors.date);
  add_space(4);
  separator_line(6);
  add_space(4);
  clock_row(texts.summer ? "CEST (UTC+2) :" : "CET (UTC+1) :", colors.label, texts.local_time, colors.local_time);
  centred_date("Date Locale : " + texts.local_date, colors.date);

  // Without this repaint, the shown second would stay still while there is no input.
  ui.request_repaint_after(std::chrono::milliseconds(250));
}

void clock_window_content(App& app, UiContext& ui) {
  draw_station_clock(app, ui, unix_second_of_file_time(system_file_time()));
}
