#include "comm/thread_setup.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <thread>

namespace {

// Whether binding to processor 2 must fail here. Windows gives a thread only
// processors of its process's set (a run pinned to cores 2 and 3 has it, a
// machine of two cores has not); Linux any processor that is on line.
bool processor_two_missing() {
#ifdef _WIN32
  DWORD_PTR process = 0, system = 0;
  return GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && (process & (DWORD_PTR{1} << 2)) == 0;
#else
  return std::thread::hardware_concurrency() <= 2;
#endif
}

}  // namespace

// Whatever the machine allows (two cores, no privilege), each call prints
// exactly one of its two lines and the thread goes on.
TEST(ThreadSetup, PrintsTheSuccessOrTheFailureLine) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::thread([] {
    bind_worker_thread();
    raise_thread_priority();
  }).join();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();

  const bool bound = out.find("Windows Affinity: Thread lie au coeur de processeur 2 avec succes.\n") != std::string::npos;
  const bool not_bound = err.find("Windows Affinity: Echec de la liaison au coeur 2. Erreur: ") != std::string::npos;
  EXPECT_NE(bound, not_bound) << out << err;
  if (processor_two_missing()) {
    EXPECT_TRUE(not_bound) << out << err;
  }

  const bool raised = out.find("Windows Priority: Priorite du thread elevee en HIGHEST.\n") != std::string::npos;
  const bool not_raised = err.find("Windows Priority: Echec de l'elevation HIGHEST. Erreur: ") != std::string::npos;
  EXPECT_NE(raised, not_raised) << out << err;
}
