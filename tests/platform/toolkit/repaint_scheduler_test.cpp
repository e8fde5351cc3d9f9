/*
 * Tests RepaintScheduler on a FakeClock. request_repaint asks for a frame now and
 * request_repaint_after asks for one after a delay; the earliest due time is the one kept.
 * wait_time gives how long the loop may wait and is empty when only input should wake it. take_due
 * reports a due frame once, then clears it. The wake callback fires only when a request brings the
 * next frame earlier, and a shared RepaintHandle lets other threads ask for frames.
 */
#include "platform/toolkit/repaint_scheduler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;

class RepaintSchedulerTest : public testing::Test {
 protected:
  FakeClock clock;
  RepaintScheduler scheduler{clock};
};

TEST_F(RepaintSchedulerTest, NothingAskedMeansWaitingForInputOnly) {
  EXPECT_FALSE(scheduler.wait_time());
  EXPECT_FALSE(scheduler.take_due());
}

TEST_F(RepaintSchedulerTest, AtOnceIsDueNowAndUsedUpByOneFrame) {
  scheduler.request_repaint();
  EXPECT_EQ(scheduler.wait_time(), ClockDuration::zero());
  EXPECT_TRUE(scheduler.take_due());
  EXPECT_FALSE(scheduler.take_due());
  EXPECT_FALSE(scheduler.wait_time());
}

TEST_F(RepaintSchedulerTest, AfterADelayIsDueWhenTheDelayHasPassed) {
  scheduler.request_repaint_after(milliseconds(100));
  EXPECT_EQ(scheduler.wait_time(), milliseconds(100));
  clock.advance(milliseconds(60));
  // After 60 of the 100 ms have passed, 40 remain, and take_due stays false until the whole delay
  // has run.
  EXPECT_EQ(scheduler.wait_time(), milliseconds(40));
  EXPECT_FALSE(scheduler.take_due());
  clock.advance(milliseconds(40));
  EXPECT_TRUE(scheduler.take_due());
}

TEST_F(RepaintSchedulerTest, TheEarliestDueTimeWins) {
  struct Case {
    milliseconds first, second, expected;
  };
  for (Case c : {Case{milliseconds(100), milliseconds(30), milliseconds(30)},
                 Case{milliseconds(30), milliseconds(100), milliseconds(30)},
                 Case{milliseconds(50), milliseconds(0), milliseconds(0)},
                 Case{milliseconds(0), milliseconds(50), milliseconds(0)}}) {
    // Each case uses a fresh scheduler on the shared clock, which is never advanced here, so
    // wait_time equals the shorter delay; a zero delay beats 50.
    RepaintScheduler s{clock};
    s.request_repaint_after(c.first);
    s.request_repaint_after(c.second);
    EXPECT_EQ(s.wait_time(), c.expected) << c.first.count() << " then " << c.second.count();
  }
}

TEST_F(RepaintSchedulerTest, WakesTheLoopOnlyWhenTheNextFrameComesEarlier) {
  int wakes = 0;
  scheduler.set_wake([&] { ++wakes; });
  scheduler.request_repaint_after(milliseconds(100));
  EXPECT_EQ(wakes, 1);
  scheduler.request_repaint_after(milliseconds(200));
  EXPECT_EQ(wakes, 1) << "a later request changes nothing for a waiting loop";
  scheduler.request_repaint_after(milliseconds(10));
  EXPECT_EQ(wakes, 2);
  scheduler.request_repaint();
  // request_repaint is due now, which is earlier than the pending 10 ms, so it wakes the loop
  // again.
  EXPECT_EQ(wakes, 3);
  ASSERT_TRUE(scheduler.take_due());
  // An empty function removes the wake callback, but requests still schedule a frame.
  scheduler.set_wake({});
  scheduler.request_repaint();
  EXPECT_EQ(wakes, 3);
  EXPECT_TRUE(scheduler.take_due()) << "still scheduled without anyone to wake";
}

TEST(RepaintHandle, ThreadsShareOneCopyableHandle) {
  auto scheduler = std::make_shared<RepaintScheduler>();
  std::atomic<int> wakes{0};
  scheduler->set_wake([&] { ++wakes; });
  RepaintHandle handle = scheduler;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([handle] {
      auto repaint = repaint_callable(handle);
      for (int k = 0; k < 100; ++k) repaint();
    });
  for (auto& t : threads) t.join();
  // Four threads make 400 requests that collapse into one pending frame. That gives at least one
  // wake and exactly one true take_due.
  EXPECT_GE(wakes.load(), 1);
  EXPECT_TRUE(scheduler->take_due());
  EXPECT_FALSE(scheduler->take_due());
  // repaint_callable accepts an empty handle, and calling its result does nothing.
  repaint_callable(nullptr)();  // an empty handle is harmless
}

}  // namespace
