/*
 * Requests a 1 ms system timer period and releases it; the two calls pair.
 */
#include "platform/timer_resolution.hpp"

#include <windows.h>
#include <timeapi.h>

void raise_timer_resolution() { timeBeginPeriod(1); }
void restore_timer_resolution() { timeEndPeriod(1); }
