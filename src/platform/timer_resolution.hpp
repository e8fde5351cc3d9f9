#pragma once
// The start-up raises the system timer resolution for the whole run. Linux
// timers and sleeps are already fine-grained, so both calls do nothing here.

inline void raise_timer_resolution() {}
inline void restore_timer_resolution() {}
