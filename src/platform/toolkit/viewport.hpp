#pragma once
// Plain records of one viewport's frame: what the window code is told about
// its window and its input, so that it can be driven with made-up values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  float width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Screen coordinates in logical pixels.
struct Rect {
  float left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The identifier of the main strip, for the focus command.
inline constexpr std::string_view main_strip_id = "main_strip";

// Asked each frame of a floating window.
// SDL refuses to create a window wider or taller than this (logical pixels).
inline constexpr float max_viewport_side = 16384;

struct ViewportOptions {
  std::string title;
  std::optional<Point> position;        // outer top-left corner
  std::optional<Size> inner_size;       // client area
  std::optional<Size> min_inner_size;   // the OS window cannot be made smaller
  friend bool operator==(const ViewportOptions&, const ViewportOptions&) = default;
};

// This frame's state of a window; what the window system did not tell is empty.
struct ViewportInfo {
  std::optional<bool> minimized;
  std::optional<bool> focused;       // keyboard focus
  std::optional<Rect> inner_rect;
  std::optional<Rect> outer_rect;
  bool close_requested = false;      // its close button, or for the strip also a quit signal
};

enum class Key : std::uint8_t {
  Other,
  Space,
  Enter,
  Escape,
  Tab,
  Backspace,
  ArrowLeft,
  ArrowRight,
  ArrowUp,
  ArrowDown,
};

struct KeyEvent {
  Key key = Key::Other;
  bool pressed = true;          // false: released
  bool repeat = false;          // an auto-repeat press while the key is held
  std::int32_t keycode = 0;     // the window system's own key code
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// This frame's input of a window.
struct ViewportInput {
  std::vector<KeyEvent> key_events;      // in the order they came
  float wheel_delta = 0;                 // raw vertical notches; positive: turned away from the operator
  bool pointer_over = false;
  std::optional<Point> pointer;          // in the window's inner coordinates, while over it
  bool widget_has_keyboard_focus = false;

  // At least one press (auto-repeats included) or one release of the key.
  bool key_pressed(Key key) const;
  bool key_released(Key key) const;
};

inline bool ViewportInput::key_pressed(Key key) const {
  for (const KeyEvent& e : key_events)
    if (e.key == key && e.pressed) return true;
  return false;
}

inline bool ViewportInput::key_released(Key key) const {
  for (const KeyEvent& e : key_events)
    if (e.key == key && !e.pressed) return true;
  return false;
}
