/*
 * Builds the main strip's options and runs the whole program. The timer resolution is raised first
 * and restored on both exits: after an accepted update offer, and after the toolkit returns. The
 * toolkit only starts when the update check returns false.
 */
#include "main/start_program.hpp"

#include "main/window_binding.hpp"
#include "gui/app/version.hpp"
#include "main/update_check.hpp"
#include "platform/timer_resolution.hpp"

StripOptions main_strip_options() {
  StripOptions options;
  options.title = "Zorvane --Brevatt-- - V";
  format_version(options.title);
  options.position = Point{0, 0};
  options.inner_size = Size{900, 45};
  return options;  // SDL windows carry no icon unless given one
}

Result<void> start_program() {
  raise_timer_resolution();
  (void)app_version();  // made before anything reads it
  // A true result means the browser has the update and the program ends here, before any window
  // opens.
  if (check_for_update()) {
    restore_timer_resolution();
    return {};
  }
  Result<void> result = run_toolkit(main_strip_options(), create_app);
  restore_timer_resolution();
  return result;
}
