/*
 * Both calls are empty in the Linux build and do nothing.
 */
#include "platform/timer_resolution.hpp"

void raise_timer_resolution() {}
void restore_timer_resolution() {}
