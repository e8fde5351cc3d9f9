/*
 * Keeps a single due time under a mutex. Requests can only move it earlier, and the loop reads how
 * long is left and consumes the request once that time has come.
 */
#include "platform/toolkit/repaint_scheduler.hpp"

void RepaintScheduler::request_repaint() { ask(clock_.now()); }

void RepaintScheduler::request_repaint_after(std::chrono::milliseconds delay) {
  ask(clock_.now() + std::chrono::duration_cast<ClockDuration>(delay));
}

void RepaintScheduler::set_wake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void RepaintScheduler::ask(Instant when) {
  std::lock_guard lock(mutex_);
  // E.g. if a frame is due at 100 ms, a request for 150 ms changes nothing, while a request for 50
  // ms replaces it and wakes the loop.
  if (due_ && *due_ <= when) return;  // an earlier frame is already due
  due_ = when;
  // Woken under the lock so that set_wake({}) at shutdown waits for it.
  if (wake_) wake_();
}

std::optional<ClockDuration> RepaintScheduler::wait_time() const {
  std::lock_guard lock(mutex_);
  if (!due_) return std::nullopt;
  ClockDuration left = *due_ - clock_.now();
  // A due time already past gives zero, never a negative wait.
  return left > ClockDuration::zero() ? left : ClockDuration::zero();
}

bool RepaintScheduler::take_due() {
  std::lock_guard lock(mutex_);
  if (!due_ || *due_ > clock_.now()) return false;
  due_.reset();
  return true;
}
