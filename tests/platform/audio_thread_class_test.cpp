/*
 * Checks that join_audio_thread_class raises the calling thread's scheduling, either to SCHED_FIFO
 * or to a lower nice value, and that leave_audio_thread_class puts back exactly what was there
 * before. Both checks compare a Scheduling snapshot taken before, during and after. A refused join
 * must leave all three values unchanged.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "platform/thread_control.hpp"

namespace {

// A thread's policy, real-time priority and nice value; the defaulted equality compares all three.
struct Scheduling {
  int policy = 0;
  int priority = 0;
  int nice = 0;
  bool operator==(const Scheduling&) const = default;
};

Scheduling current() {
  Scheduling s;
  sched_param p{};
  pthread_getschedparam(pthread_self(), &s.policy, &p);
  s.priority = p.sched_priority;
  // On Linux, getpriority with a thread id reads that one thread's nice value rather than the
  // whole process's.
  s.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return s;
}

}  // namespace

// Run on a thread of its own, so the test's thread keeps its scheduling.
TEST(AudioThreadClass, RaisesTheThreadWhenAllowedAndGivesItBack) {
  std::thread([] {
    const Scheduling before = current();
    auto joined = join_audio_thread_class();
    // Without the needed privileges the join may be refused; the test then only requires an error
    // text and no change.
    if (!joined) {
      EXPECT_FALSE(joined.error().empty());
      EXPECT_EQ(current(), before) << "a refused join changes nothing";
      return;
    }
    const Scheduling during = current();
    // The returned change tells which of the two mechanisms was used, so only that one is checked.
    switch (joined->change) {
      case AudioThreadClass::Change::Policy:
        EXPECT_EQ(during.policy, SCHED_FIFO);
        EXPECT_GT(during.priority, 0);
        break;
      case AudioThreadClass::Change::Nice:
        EXPECT_LT(during.nice, before.nice);
        break;
      // None is only valid when the thread was already running under a real-time policy.
      case AudioThreadClass::Change::None:
        EXPECT_TRUE(before.policy == SCHED_FIFO || before.policy == SCHED_RR);
    }
    // Leaving must restore policy, priority and nice, whichever of them the join changed.
    EXPECT_TRUE(leave_audio_thread_class(*joined));
    EXPECT_EQ(current(), before);
  }).join();
}
