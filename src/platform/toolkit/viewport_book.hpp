#pragma once
// Which floating windows exist, and what each frame's options change on
// them; the window system side only carries out the plan.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/viewport.hpp"

struct ViewportPlan {
  bool skip = false;     // already shown in this frame: its content does not run twice
  bool create = false;   // a new window, made from the options as given
  std::optional<Point> move_to;
  std::optional<Size> resize_to;
  std::optional<std::string> set_title;
  std::optional<std::optional<Size>> set_min_size;  // empty inside: no minimum any more
};

// The inner size of a new window whose options give none.
Size creation_size(const ViewportOptions& options);

class ViewportBook {
 public:
  // A frame shows this viewport. Position and size act when they are given
  // and differ from the previous frame's (or it gave none), so a caller that
  // hands them only while its window is not open moves it only then.
  ViewportPlan show(std::string_view id, const ViewportOptions& options);
  // Ends the frame: the viewports it did not show are forgotten and returned,
  // for their windows to be destroyed.
  std::vector<std::string> end_frame();

  bool contains(std::string_view id) const { return entries_.find(id) != entries_.end(); }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    ViewportOptions last;
    bool shown = false;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};
