/*
 * Sets the affinity and priority of the calling thread. Joining the audio class records the
 * thread's policy, real-time priority and nice value. It then tries FIFO scheduling, falls back to
 * a lower nice value, and notes which of the two took effect. Leaving undoes only that change.
 * Both act on the calling thread, so leaving belongs on the thread that joined.
 */
#include "platform/thread_control.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

Result<void> bind_current_thread_to_processor(int processor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  // pthread calls return their error number instead of setting errno.
  int err = pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  if (err != 0) return fail(std::system_category().message(err));
  return {};
}

Result<void> raise_current_thread_priority() {
  // On Linux a thread's nice value is its own; -10 is well above the default.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10) != 0)
    return fail(std::system_category().message(errno));
  return {};
}

namespace {
constexpr int audio_fifo_priority = 20;  // above ordinary threads, below the kernel's own
// One step lower than the -10 that raise_current_thread_priority uses.
constexpr int audio_nice = -11;
}  // namespace

Result<AudioThreadClass> join_audio_thread_class() {
  AudioThreadClass joined;
  sched_param param{};
  if (int err = pthread_getschedparam(pthread_self(), &joined.old_policy, &param); err != 0)
    return fail(std::system_category().message(err));
  joined.old_priority = param.sched_priority;
  const id_t tid = static_cast<id_t>(gettid());
  errno = 0;
  joined.old_nice = getpriority(PRIO_PROCESS, tid);
  // Already real-time: change stays None, so leaving restores nothing.
  if (joined.old_policy == SCHED_FIFO || joined.old_policy == SCHED_RR) return joined;
  sched_param fifo{};
  fifo.sched_priority = audio_fifo_priority;
  const int err = pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo);
  if (err == 0) {
    joined.change = AudioThreadClass::Change::Policy;
    return joined;
  }
  if (setpriority(PRIO_PROCESS, tid, audio_nice) == 0) {
    joined.change = AudioThreadClass::Change::Nice;
    return joined;
  }
  // Both attempts failed; the text reported is that of the FIFO refusal.
  return fail(std::system_category().message(err));
}

Result<void> leave_audio_thread_class(const AudioThreadClass& joined) {
  switch (joined.change) {
    case AudioThreadClass::Change::None:
      return {};
    case AudioThreadClass::Change::Policy: {
      sched_param param{};
      param.sched_priority = joined.old_priority;
      if (int err = pthread_setschedparam(pthread_self(), joined.old_policy, &param); err != 0)
        return fail(std::system_category().message(err));
      return {};
    }
    case AudioThreadClass::Change::Nice:
      if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), joined.old_nice) != 0)
        return fail(std::system_category().message(errno));
      return {};
  }
  // Reached only by a value outside the three listed changes.
  return {};
}
