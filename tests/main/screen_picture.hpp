#pragma once
// What the virtual display shows, read straight from the X server: the
// picture of a screen region, to see that a window was drawn or that
// something in it changed, and which window has the keyboard focus; and the
// close a window manager asks for when its close button is pressed.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// A rectangle of the screen, in screen pixels.
struct ScreenRegion {
  int x = 0, y = 0, width = 0, height = 0;
};

struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row after row

  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Nothing drawn shows as one colour (the root's, or what was there before).
  bool one_colour() const;
  bool operator==(const ScreenPicture&) const = default;
};

// The region as the screen shows it now, clipped to the screen; none when the
// display cannot be read.
std::optional<ScreenPicture> grab_screen(ScreenRegion region);

// Where the pointer is on the screen; none when the display cannot be read.
std::optional<std::pair<int, int>> pointer_position();

// The X window that has the keyboard focus (0 when none does).
unsigned long focused_x_window();

// Sends the window the WM_DELETE_WINDOW request of a window manager's close
// button; false when the display cannot be reached.
bool ask_to_close(unsigned long window);
