/*
 * Backs system_clock() with the steady clock, built once on first call as a function-local static
 * and shared by every caller.
 */
#include "platform/clock.hpp"

#include <thread>

namespace {
class SteadyClock final : public Clock {
 public:
  Instant now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(ClockDuration d) override { std::this_thread::sleep_for(d); }
};
}  // namespace

Clock& system_clock() {
  static SteadyClock clock;
  return clock;
}
