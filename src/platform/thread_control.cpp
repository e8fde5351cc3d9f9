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
