#pragma once
// The monotonic clock that timing logic reads through one seam, so tests can
// drive long timings without waiting for them.
#include <atomic>
#include <chrono>

using ClockDuration = std::chrono::steady_clock::duration;
using Instant = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() = 0;
  virtual void sleep_for(ClockDuration d) = 0;
};

// The real monotonic clock, shared by the whole process.
Clock& system_clock();

// A clock that moves only when slept on or advanced: sleeping returns at once.
class FakeClock final : public Clock {
 public:
  Instant now() override { return Instant(ClockDuration(ticks_.load())); }
  void sleep_for(ClockDuration d) override { advance(d); }
  void advance(ClockDuration d) { ticks_.fetch_add(d.count()); }

 private:
  std::atomic<ClockDuration::rep> ticks_{std::chrono::hours(1) / ClockDuration(1)};
};
