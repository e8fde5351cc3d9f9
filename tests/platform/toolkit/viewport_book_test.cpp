/*
 * Tests ViewportBook, which turns each frame's show calls into a ViewportPlan of what to do to a
 * window: create it, skip it, move it, resize it, retitle it or change its minimum size. end_frame
 * returns the ids not shown since the previous end_frame and forgets them. Geometry given in
 * ViewportOptions acts only when it newly appears or changes, so a window the operator has moved
 * is not forced back every frame.
 */
#include "platform/toolkit/viewport_book.hpp"

#include <gtest/gtest.h>

namespace {

// ViewportOptions is filled here with a title, position, size and minimum size. placed gives all
// four, while left_to_operator leaves position and size empty.
ViewportOptions placed(Point position, Size size) {
  return ViewportOptions{"📈 Analyseur de Spectre & Waterfall", position, size, Size{604, 390}};
}

ViewportOptions left_to_operator() { return ViewportOptions{"📈 Analyseur de Spectre & Waterfall", {}, {}, Size{604, 390}}; }

// True only when the plan asks for nothing at all.
bool changes_nothing(const ViewportPlan& plan) {
  return !plan.skip && !plan.create && !plan.move_to && !plan.resize_to && !plan.set_title && !plan.set_min_size;
}

TEST(ViewportBook, CreatedWhenFirstShownAndDestroyedInTheFirstFrameNotShowingIt) {
  ViewportBook book;
  EXPECT_TRUE(book.show("scope_window", placed({200, 550}, {604, 390})).create);
  EXPECT_TRUE(book.end_frame().empty());

  EXPECT_TRUE(changes_nothing(book.show("scope_window", left_to_operator())));
  EXPECT_TRUE(book.show("clock_window", left_to_operator()).create);
  EXPECT_TRUE(book.end_frame().empty());

  book.show("clock_window", left_to_operator());
  // Only clock_window was shown in this frame, so scope_window is the one destroyed.
  EXPECT_EQ(book.end_frame(), std::vector<std::string>{"scope_window"});
  EXPECT_FALSE(book.contains("scope_window"));
  EXPECT_TRUE(book.contains("clock_window"));

  EXPECT_EQ(book.end_frame(), std::vector<std::string>{"clock_window"});
  EXPECT_EQ(book.size(), 0u);
  EXPECT_TRUE(book.show("scope_window", left_to_operator()).create) << "shown again: a new window";
}

TEST(ViewportBook, PositionAndSizeActOnlyWhenGivenAfterAFrameWithout) {
  ViewportBook book;
  book.show("vfo_window", placed({100, 100}, {460, 548}));
  book.end_frame();
  // Open: the operator moves it, the caller gives no geometry.
  EXPECT_TRUE(changes_nothing(book.show("vfo_window", left_to_operator())));
  book.end_frame();
  // Placed again (re-centring): moved and sized to what is given.
  ViewportPlan plan = book.show("vfo_window", placed({100, 100}, {460, 548}));
  EXPECT_EQ(plan.move_to, (Point{100, 100}));
  EXPECT_EQ(plan.resize_to, (Size{460, 548}));
  book.end_frame();
  // Still given the same values: the window is not forced back every frame.
  EXPECT_TRUE(changes_nothing(book.show("vfo_window", placed({100, 100}, {460, 548}))));
  book.end_frame();
  // Only the position differs from the previous call, so the plan moves the window and leaves its
  // size alone.
  plan = book.show("vfo_window", placed({300, 100}, {460, 548}));
  EXPECT_EQ(plan.move_to, (Point{300, 100}));
  EXPECT_FALSE(plan.resize_to);
}

TEST(ViewportBook, TitleAndMinimumFollowTheOptions) {
  ViewportBook book;
  book.show("menu_window", ViewportOptions{"📂 Menu Principal & Outils", {}, {}, Size{240, 554}});
  book.end_frame();
  ViewportPlan plan = book.show("menu_window", ViewportOptions{"Menu", {}, {}, Size{240, 600}});
  EXPECT_EQ(plan.set_title, "Menu");
  // set_min_size is an optional of an optional. An engaged outer value means the minimum changes,
  // and an empty inner value means the minimum is removed.
  ASSERT_TRUE(plan.set_min_size);
  EXPECT_EQ(*plan.set_min_size, (Size{240, 600}));
  book.end_frame();
  plan = book.show("menu_window", ViewportOptions{"Menu", {}, {}, {}});
  ASSERT_TRUE(plan.set_min_size) << "a minimum taken away";
  EXPECT_FALSE(*plan.set_min_size);
}

TEST(ViewportBook, ASecondShowInTheSameFrameIsSkipped) {
  ViewportBook book;
  EXPECT_TRUE(book.show("wiki_window", left_to_operator()).create);
  EXPECT_TRUE(book.show("wiki_window", left_to_operator()).skip);
  book.end_frame();
  EXPECT_FALSE(book.show("wiki_window", left_to_operator()).skip);
  // The skip resets at each end_frame: the first show of a frame goes ahead, and any later show in
  // that frame is skipped.
  EXPECT_TRUE(book.show("wiki_window", left_to_operator()).skip);
}

TEST(ViewportBook, CreationSizeFallsBackToADefaultNoSmallerThanTheMinimum) {
  EXPECT_EQ(creation_size(ViewportOptions{"g", {}, Size{320, 540}, {}}), (Size{320, 540}));
  EXPECT_EQ(creation_size(ViewportOptions{"g", {}, {}, {}}), (Size{400, 300}));
  // The minimum raises each side of the 400×300 default separately: 533 beats 400 for the width,
  // while 200 leaves the height at 300.
  EXPECT_EQ(creation_size(ViewportOptions{"g", {}, {}, Size{533, 200}}), (Size{533, 300}));
}

}  // namespace
