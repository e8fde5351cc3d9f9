#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then the
# channel and radio link tests, and the App's link against the real worker,
# again under ThreadSanitizer, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and last every fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

# A JACK server with its dummy backend, so that the sound tests list real
# devices and run real streams at 48 kHz. Named, so it never meets a server of
# the user's own; the tests skip their sound part, saying so, if it fails.
export JACK_NO_START_SERVER=1
export STATION_JACK_SERVER="station-test-$$"
jackd -n "$STATION_JACK_SERVER" --no-realtime -d dummy -r 48000 -p 256 -C 2 -P 2 >/dev/null 2>&1 &
jack_pid=$!
trap 'kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null || true' EXIT
if ! jack_wait -w -s "$STATION_JACK_SERVER" -t 10 >/dev/null 2>&1; then
  echo "The JACK dummy server did not start: the sound tests will be skipped." >&2
  export STATION_JACK_SERVER=failed
fi

(cd build && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-tsan -DSTATION_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-tsan -j"$jobs"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j"$jobs")

# A second full build with ASan and UBSan (lean: -O1, no benchmarks); any
# finding ends its test with the report. Leaks that belong to the system's
# libraries are listed in tests/sanitizers/lsan.supp.
cmake -S . -B build-asan -DSTATION_ASAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-asan -j"$jobs"
(cd build-asan &&
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$PWD/../tests/sanitizers/lsan.supp:print_suppressions=0" \
  ctest --output-on-failure -j"$jobs")

bash scripts/run-fuzz.sh
