/*
 * Switches the console to UTF-8 and runs the program; any start-up error is printed to stderr and
 * the exit code becomes 1.
 */
#include <cstdio>

#include "main/start_program.hpp"
#include "platform/console.hpp"

int main() {
  use_utf8_console();
  const Result<void> result = start_program();
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  return 0;
}
