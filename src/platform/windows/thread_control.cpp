/*
 * Tunes the calling thread: pins it to one processor, raises its priority, or joins and leaves the
 * "Pro Audio" multimedia task class. Each call returns the system's error text on failure.
 */
#include "platform/thread_control.hpp"

#include <windows.h>
#include <avrt.h>

#include "platform/windows/windows_text.hpp"

Result<void> bind_current_thread_to_processor(int processor) {
  if (processor < 0 || processor >= 64) return fail(system_error_text(ERROR_INVALID_PARAMETER));
  // One bit per processor: processor 3 gives mask 0b1000.
  if (SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << processor) == 0) return fail(last_error_text());
  return {};
}

Result<void> raise_current_thread_priority() {
  if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST)) return fail(last_error_text());
  return {};
}

Result<AudioThreadClass> join_audio_thread_class() {
  DWORD task_index = 0;
  HANDLE task = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task_index);
  if (!task) return fail(last_error_text());
  AudioThreadClass joined;
  joined.task = task;
  return joined;
}

Result<void> leave_audio_thread_class(const AudioThreadClass& joined) {
  // An AudioThreadClass with no task was never joined, so there is nothing to revert.
  if (!joined.task) return {};
  if (!AvRevertMmThreadCharacteristics(joined.task)) return fail(last_error_text());
  return {};
}
