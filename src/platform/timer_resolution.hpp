#pragma once
// The start-up raises the system timer resolution to 1 ms for the whole run
// and puts it back on the way out. Linux timers and sleeps are already
// fine-grained, so there both calls do nothing.

void raise_timer_resolution();
void restore_timer_resolution();
