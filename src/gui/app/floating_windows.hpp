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
#include "gui/app/window_registry.hpp"
#include "platform/toolkit/ui_context.hpp"

// What the windows draw, bound to the rows of floating_window_table above
// the App and the windows (src/main): the App's wrappers call only these.
// A row without a content draws nothing.
struct WindowContents {
  using Draw = void (*)(App& app, UiContext& ui);
  // Inside each row's central panel, in table order.
  std::array<Draw, floating_window_count> content{};
  // After the content, inside the wrapper: a window's own keys and wheel.
  std::array<Draw, floating_window_count> input{};
  // Every ImGui context's style (the strip's and each window's), before
  // anything is drawn in it.
  void (*theme)(const App& app) = nullptr;
  // The main strip's top panel and its central panel below it.
  Draw top_bar = nullptr;
  void (*desktop)() = nullptr;
};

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
void show_floating_windows(App& app, UiContext& ui, const WindowContents& contents, bool strip_closing,
                           bool first_frame);

// The wrapper of one row, as the toolkit runs it inside the row's viewport.
void show_floating_window(App& app, const WindowContents& contents, std::size_t row, bool strip_closing,
                          UiContext& window);

// The row's window takes its stored place and size again in the next frame
// that shows it, open or not; the size tracking then keeps what the toolkit
// reports. Shown later, a hidden window is created there.
void place_window_again(App& app, WindowRow row);
void place_windows_again(App& app);

// Frames drawn since the menu window opened; nothing of its geometry is kept
// during its first ten.
std::uint32_t menu_frame_counter();
void reset_menu_frame_counter();

// The shown windows of these rows are laid apart on the screen that holds
// the strip (its context), from their present corners; their sizes, and every
// other window, stay. Without a known screen nothing moves.
void lay_out_shown_windows(App& app, const UiContext& strip, const WindowRowFlags& rows);

// "Recentrer 🚨": default places and sizes, the main windows shown and laid
// apart on the strip's screen, every window placed again by the next frame,
// and the settings saved.
void recenter_windows(App& app, const UiContext& strip);
