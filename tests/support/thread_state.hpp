#pragma once
// Whether another thread of this process is asleep: a test that must see a
// thread block before it releases it waits for that state. On Linux the
// state is read from /proc; Windows has no such reading, so there a thread
// whose processor time stays the same for a while counts as asleep.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>

using thread_id_t = DWORD;

inline thread_id_t current_thread_id() { return GetCurrentThreadId(); }

inline bool thread_asleep(thread_id_t tid) {
  HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, tid);
  if (!thread) return false;
  auto busy_time = [&] {
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(thread, &created, &ended, &kernel, &user)) return ~0ull;
    const auto ticks = [](FILETIME t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return ticks(kernel) + ticks(user);
  };
  const auto before = busy_time();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // several of the times' 10 ms ticks
  const bool still = before != ~0ull && busy_time() == before;
  CloseHandle(thread);
  return still;
}
#else
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

using thread_id_t = pid_t;

inline thread_id_t current_thread_id() { return static_cast<pid_t>(syscall(SYS_gettid)); }

inline bool thread_asleep(thread_id_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(in, line);
  const auto name_end = line.rfind(')');  // the state follows the name, which may hold spaces
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}
#endif

// Waits until the thread whose id `tid` holds (0 until it has started) sleeps.
inline bool wait_until_asleep(const std::atomic<thread_id_t>& tid,
                              std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (const thread_id_t id = tid.load(); id != 0 && thread_asleep(id)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
