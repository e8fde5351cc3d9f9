#pragma once
// The system timer resolution, raised for the whole run and restored at its
// end. Linux timers are already fine-grained, so both calls do nothing here.
inline void begin_timer_period() {}
inline void end_timer_period() {}
