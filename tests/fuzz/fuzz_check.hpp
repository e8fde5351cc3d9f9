#pragma once
// What a fuzz target asserts: a broken property prints its text and aborts, so
// that libFuzzer keeps the input that broke it (assert() is off in these builds).
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, text)                                                          \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: property broken: %s (%s)\n", __FILE__, __LINE__, (text), \
                   #condition);                                                              \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)
