#pragma once
// Thread placement and priority for the time-critical threads.
#include "platform/result.hpp"

// Binds the calling thread to one logical processor; the error is the system's text.
Result<void> bind_current_thread_to_processor(int processor);
// Raises the calling thread's scheduling priority; the error is the system's text.
Result<void> raise_current_thread_priority();
