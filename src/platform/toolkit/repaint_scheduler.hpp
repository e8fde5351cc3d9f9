#pragma once
// When the next frame is due. Any thread asks; the GUI loop waits on it.
#include <functional>
#include <mutex>
#include <optional>

#include "platform/clock.hpp"
#include "platform/repaint.hpp"

class RepaintScheduler final : public RepaintContext {
 public:
  explicit RepaintScheduler(Clock& clock = system_clock()) : clock_(clock) {}

  void request_repaint() override;
  void request_repaint_after(std::chrono::milliseconds delay) override;

  // Called whenever a request makes the next frame earlier than the loop
  // last saw, so that a waiting loop wakes up; empty: no one to wake.
  void set_wake(std::function<void()> wake);

  // How long the loop may wait: none while nothing is asked, zero once due.
  std::optional<ClockDuration> wait_time() const;
  // True when a frame is due; the request is then used up.
  bool take_due();

 private:
  void ask(Instant when);

  Clock& clock_;
  mutable std::mutex mutex_;
  std::optional<Instant> due_;
  std::function<void()> wake_;
};
