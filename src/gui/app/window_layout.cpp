#include "gui/app/window_layout.hpp"

#include <algorithm>
#include <cstddef>
#include <tuple>

namespace {

// Enough for every order of a dozen windows that the pruning below leaves;
// a screen where none fits ends long before.
constexpr long packing_budget = 100000;

float right(const Rect& r) { return r.left + r.width; }
float bottom(const Rect& r) { return r.top + r.height; }

bool covers(const Rect& a, const Rect& b) {
  return a.left < right(b) && b.left < right(a) && a.top < bottom(b) && b.top < bottom(a);
}

bool free_in(const Rect& r, const Rect& area, const std::vector<Rect>& taken) {
  if (r.left < area.left || r.top < area.top || right(r) > right(area) || bottom(r) > bottom(area)) return false;
  return std::none_of(taken.begin(), taken.end(), [&](const Rect& t) { return covers(r, t); });
}

float overlap_area(const Rect& a, const Rect& b) {
  const float w = std::min(right(a), right(b)) - std::max(a.left, b.left);
  const float h = std::min(bottom(a), bottom(b)) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The free place at or right of and below the window's own corner that moves
// it least. Some best place has each coordinate at the corner's, at the
// area's edge or at an edge of a taken rectangle, so those are the ones tried.
std::optional<Point> moved_right_and_down(const LayoutWindow& w, const Rect& area, const std::vector<Rect>& taken) {
  std::vector<float> xs{w.position.x, area.left};
  std::vector<float> ys{w.position.y, area.top};
  for (const Rect& t : taken) {
    xs.push_back(right(t));
    ys.push_back(bottom(t));
  }
  std::optional<Point> best;
  std::tuple<float, float, float> best_move{};
  for (float x : xs) {
    if (x < w.position.x) continue;
    for (float y : ys) {
      if (y < w.position.y) continue;
      if (!free_in(Rect{x, y, w.size.width, w.size.height}, area, taken)) continue;
      const float dx = x - w.position.x;
      const float dy = y - w.position.y;
      const std::tuple<float, float, float> move{dx + dy, dy, dx};  // the shortest move, then along the row
      if (!best || move < best_move) {
        best = Point{x, y};
        best_move = move;
      }
    }
  }
  return best;
}

// The first free place in reading order: top to bottom, then left to right.
std::optional<Point> first_free_place(Size size, const Rect& area, const std::vector<Rect>& taken) {
  std::vector<float> xs{area.left};
  std::vector<float> ys{area.top};
  for (const Rect& t : taken) {
    if (right(t) > area.left) xs.push_back(right(t));
    if (bottom(t) > area.top) ys.push_back(bottom(t));
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  for (float y : ys) {
    if (y + size.height > bottom(area)) break;
    for (float x : xs) {
      if (x + size.width > right(area)) break;
      if (free_in(Rect{x, y, size.width, size.height}, area, taken)) return Point{x, y};
    }
  }
  return std::nullopt;
}

// Tries the orders of the windows depth first, each window at its first free
// place. A window with no place left ends the branch (later windows only take
// more room), and so does a room smaller than the windows still to lay.
class Packer {
 public:
  Packer(std::span<const LayoutWindow> windows, const Rect& area, std::span<const Rect> fixed)
      : windows_(windows), area_(area), taken_(fixed.begin(), fixed.end()), places_(windows.size()) {
    room_ = area.width * area.height;
    float largest_fixed = 0;
    for (const Rect& f : fixed) largest_fixed = std::max(largest_fixed, overlap_area(f, area));
    room_ -= largest_fixed;  // fixed rectangles may cover each other: only the largest surely takes room
  }

  std::optional<std::vector<std::optional<Point>>> run() {
    std::vector<std::size_t> remaining(windows_.size());
    for (std::size_t i = 0; i < remaining.size(); ++i) remaining[i] = i;
    if (!pack(remaining)) return std::nullopt;
    return places_;
  }

 private:
  bool pack(const std::vector<std::size_t>& remaining) {
    if (remaining.empty()) return true;
    float needed = 0;
    for (std::size_t i : remaining) needed += windows_[i].size.width * windows_[i].size.height;
    if (needed > room_) return false;
    std::vector<Point> firsts;
    for (std::size_t i : remaining) {
      auto place = first_free_place(windows_[i].size, area_, taken_);
      if (!place) return false;
      firsts.push_back(*place);
    }
    for (std::size_t k = 0; k < remaining.size(); ++k) {
      if (--budget_ < 0) return false;
      const std::size_t i = remaining[k];
      const Size size = windows_[i].size;
      taken_.push_back(Rect{firsts[k].x, firsts[k].y, size.width, size.height});
      room_ -= size.width * size.height;
      places_[i] = firsts[k];
      std::vector<std::size_t> rest;
      for (std::size_t j : remaining)
        if (j != i) rest.push_back(j);
      if (pack(rest)) return true;
      places_[i].reset();
      room_ += size.width * size.height;
      taken_.pop_back();
    }
    return false;
  }

  std::span<const LayoutWindow> windows_;
  Rect area_;
  std::vector<Rect> taken_;
  std::vector<std::optional<Point>> places_;
  float room_ = 0;
  long budget_ = packing_budget;
};

}  // namespace

std::vector<std::optional<Point>> lay_out_windows(std::span<const LayoutWindow> windows, const Rect& area,
                                                  std::span<const Rect> fixed) {
  std::vector<std::optional<Point>> places(windows.size());
  std::vector<Rect> taken(fixed.begin(), fixed.end());
  bool all = true;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    places[i] = moved_right_and_down(windows[i], area, taken);
    if (places[i])
      taken.push_back(Rect{places[i]->x, places[i]->y, windows[i].size.width, windows[i].size.height});
    else
      all = false;
  }
  if (all) return places;
  if (auto packed = Packer(windows, area, fixed).run()) return *packed;
  return places;
}
