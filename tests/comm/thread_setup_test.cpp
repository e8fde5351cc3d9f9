#include "comm/thread_setup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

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
  if (std::thread::hardware_concurrency() <= 2) {
    EXPECT_TRUE(not_bound);
  }

  const bool raised = out.find("Windows Priority: Priorite du thread elevee en HIGHEST.\n") != std::string::npos;
  const bool not_raised = err.find("Windows Priority: Echec de l'elevation HIGHEST. Erreur: ") != std::string::npos;
  EXPECT_NE(raised, not_raised) << out << err;
}
