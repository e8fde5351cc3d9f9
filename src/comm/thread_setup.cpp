/*
 * Pins the calling thread to one logical processor and raises its priority through platform calls.
 * Each outcome prints a console line: success on stdout, flushed at once, and failure with its
 * error on stderr.
 */
#include "comm/thread_setup.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "platform/thread_control.hpp"

namespace {
constexpr int worker_processor = 2;
}

void bind_worker_thread() {
  if (auto r = bind_current_thread_to_processor(worker_processor); r) {
    fmt::print(stdout, "Windows Affinity: Thread lie au coeur de processeur {} avec succes.\n", worker_processor);
    std::fflush(stdout);
  } else {
    // stderr is not fully buffered by the C standard, so only the stdout lines need an explicit
    // flush.
    fmt::print(stderr, "Windows Affinity: Echec de la liaison au coeur {}. Erreur: {}\n", worker_processor, r.error());
  }
}

void raise_thread_priority() {
  if (auto r = raise_current_thread_priority(); r) {
    fmt::print(stdout, "Windows Priority: Priorite du thread elevee en HIGHEST.\n");
    std::fflush(stdout);
  } else {
    fmt::print(stderr, "Windows Priority: Echec de l'elevation HIGHEST. Erreur: {}\n", r.error());
  }
}
