/*
 * Keeps, per window id, the options last applied and a shown-this-frame flag; show, called during
 * a frame, turns options into a change plan, then one end_frame call removes the windows not
 * shown.
 */
#include "platform/toolkit/viewport_book.hpp"

#include <algorithm>

Size creation_size(const ViewportOptions& options) {
  if (options.inner_size) return *options.inner_size;
  // No size given: 400x300, raised to any minimum, so a 500x200 minimum gives 500x300.
  Size size{400, 300};
  if (options.min_inner_size) {
    size.width = std::max(size.width, options.min_inner_size->width);
    size.height = std::max(size.height, options.min_inner_size->height);
  }
  return size;
}

ViewportPlan ViewportBook::show(std::string_view id, const ViewportOptions& options) {
  ViewportPlan plan;
  auto it = entries_.find(id);
  if (it == entries_.end()) {
    entries_.emplace(std::string(id), Entry{options, true});
    plan.create = true;
    return plan;
  }
  Entry& entry = it->second;
  if (entry.shown) {
    plan.skip = true;
    return plan;
  }
  // Compared with the last frame's options, so a position omitted in one frame and given again as
  // (10,10) in the next moves the window again.
  if (options.position && options.position != entry.last.position) plan.move_to = options.position;
  if (options.inner_size && options.inner_size != entry.last.inner_size) plan.resize_to = options.inner_size;
  if (options.title != entry.last.title) plan.set_title = options.title;
  if (options.min_inner_size != entry.last.min_inner_size) plan.set_min_size = options.min_inner_size;
  entry.last = options;
  entry.shown = true;
  return plan;
}

std::vector<std::string> ViewportBook::end_frame() {
  std::vector<std::string> gone;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->second.shown) {
      gone.push_back(it->first);
      it = entries_.erase(it);
    } else {
      // Cleared so that the next frame must show it again or lose it.
      it->second.shown = false;
      ++it;
    }
  }
  return gone;
}
