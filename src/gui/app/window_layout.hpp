#pragma once
// Where windows go when the station lays them out itself (the first start,
// "Recentrer 🚨"): apart from each other inside the usable area of a screen.
// Plain geometry, no App and no toolkit.
#include <optional>
#include <span>
#include <vector>

#include "platform/toolkit/viewport.hpp"

// One window to lay: the outer top-left corner it would take and its outer
// size (the frame the window system draws around it included).
struct LayoutWindow {
  Point position;
  Size size;
};

// The windows, in the given order, are laid apart from each other and from
// the fixed rectangles (windows that stay where they are), inside the area:
// each at its own position moved right and down just enough. When that cannot
// hold them all, they are packed together instead, each at the first free
// place from the area's top left, in the first order that holds them all.
// When no order does, the first way stands and a window it could not lay has
// no position (it keeps its own). Touching edges do not count as covering.
std::vector<std::optional<Point>> lay_out_windows(std::span<const LayoutWindow> windows, const Rect& area,
                                                  std::span<const Rect> fixed);
