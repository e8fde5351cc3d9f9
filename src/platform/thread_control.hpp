#pragma once
// Thread placement and priority for the time-critical threads.
#include "platform/result.hpp"

// Binds the calling thread to one logical processor; the error is the system's text.
Result<void> bind_current_thread_to_processor(int processor);
// Raises the calling thread's scheduling priority; the error is the system's text.
Result<void> raise_current_thread_priority();

// What joining the audio scheduling class changed, to give it back.
struct AudioThreadClass {
#ifdef _WIN32
  void* task = nullptr;  // the multimedia class task handle
#else
  enum class Change { None, Policy, Nice } change = Change::None;
  int old_policy = 0;
  int old_priority = 0;
  int old_nice = 0;
#endif
};
// Raises the calling thread for audio. Windows: the multimedia scheduling
// class "Pro Audio". Linux: real-time FIFO scheduling, else a lower nice
// value; a thread already real-time is left as it is. The error is the
// system's text when it is refused.
Result<AudioThreadClass> join_audio_thread_class();
// Puts the calling thread's scheduling back as it was before the join.
Result<void> leave_audio_thread_class(const AudioThreadClass& joined);
