#pragma once
// The floating windows as the frame draws them: each row of
// floating_window_table shown as a viewport while its show flag is set, its
// content inside a wrapper that marks it open, names the focused window,
// keeps its size and position in the App and handles its close button.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/app/app.hpp"
#include "gui/app/window_contents.hpp"
#include "gui/app/window_table.hpp"
#include "platform/toolkit/ui_context.hpp"

// The App's side of each row of floating_window_table, in the same order.
struct WindowBinding {
  std::string_view id_text;  // as in the table; empty for the gains window
  bool App::*show;
  bool App::*open;           // null for the gains window
  void (*content)(App&, UiContext&);
};
inline constexpr std::array<WindowBinding, floating_window_table.size()> window_bindings = {{
    {"wiki_window", &App::show_wiki_window, &App::wiki_window_open, wiki_window_content},
    {"config_window", &App::show_config_window, &App::config_window_open, config_window_content},
    {"mem_manager_window", &App::show_mem_manager_window, &App::mem_manager_window_open, memory_manager_content},
    {"csv_window", &App::show_csv_window, &App::csv_window_open, csv_window_content},
    {"", &App::show_gains_window, nullptr, gains_window_content},
    {"keyer_window", &App::keyer_window_visible, &App::keyer_window_open, keyer_window_frame},
    {"menu_window", &App::show_menu_window, &App::menu_window_open, menu_window_content},
    {"vfo_window", &App::show_vfo_window, &App::vfo_window_open, vfo_window_content},
    {"mid_window", &App::show_mid_window, &App::mid_window_open, reception_window_content},
    {"right_window", &App::show_right_window, &App::right_window_open, bands_window_content},
    {"scope_window", &App::scope_show_window, &App::scope_window_open, scope_window_content},
    {"clock_window", &App::show_clock_window, &App::clock_window_open, clock_window_content},
}};

constexpr bool bindings_follow_table() {
  for (std::size_t i = 0; i < window_bindings.size(); ++i)
    if (window_bindings[i].id_text != floating_window_table[i].id_text) return false;
  return true;
}
static_assert(bindings_follow_table(), "one binding per table row, in the same order");

// The gains window has no id text; its viewport goes by this one.
inline constexpr std::string_view gains_viewport_id = "gains_window";

// The viewport identifier of a row.
std::string_view viewport_id(const FloatingWindow& window);

// The options handed to the toolkit this frame: the title always, the stored
// place and size only while the window is not open, the OS minimum always.
ViewportOptions window_options(const App& app, std::size_t row);

// Frame step: every row whose show flag is set, in table order. first_frame
// is true in the run's first frame only: the stored keyer show flag then
// opens the call launcher window.
void show_floating_windows(App& app, UiContext& ui, bool strip_closing, bool first_frame);

// The wrapper of one row, as the toolkit runs it inside the row's viewport.
void show_floating_window(App& app, std::size_t row, bool strip_closing, UiContext& window);

// Frames drawn since the menu window opened; nothing of its geometry is kept
// during its first ten.
std::uint32_t menu_frame_counter();
void reset_menu_frame_counter();

// "Recentrer 🚨": default places and sizes, the main windows shown, every
// window placed again by the next frame, and the settings saved.
void recenter_windows(App& app);
