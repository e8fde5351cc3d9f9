#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then the
# channel and radio link tests, and the App's link against the real worker,
# again under ThreadSanitizer, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, every fuzz target for a bounded time, and last
# the Windows build with its tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# The time each stage took, so that a slow machine shows where it goes.
stage_start=$SECONDS
stage_done() {
  echo "== stage: $1 took $((SECONDS - stage_start)) s (on $jobs cores)"
  stage_start=$SECONDS
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
stage_done "normal build"

# A JACK server with its dummy backend, so that the sound tests list real
# devices and run real streams at 48 kHz. Named, so it never meets a server of
# the user's own; the tests skip their sound part, saying so, if it fails.
# Real-time scheduling where the system allows it (it goes on without where
# not): on a loaded machine a server and clients that wait for the processor
# stall, and PortAudio then waits minutes for a stream to start.
# JACK keeps a machine-wide table of eight servers, from which one that was
# killed is never taken out but under its own name: the names come from a
# small set, so that such a leftover is taken over and not piled up.
export JACK_NO_START_SERVER=1
jack_pid=
trap '[ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
export STATION_JACK_SERVER=failed
jack_answers() { [ "$(timeout 5 jack_wait -c -s "$1" 2>/dev/null | head -n 1)" = running ]; }
for slot in 0 1 2 3; do
  name="station-test-$slot"
  if jack_answers "$name"; then continue; fi  # another test command's
  jackd -n "$name" -R -d dummy -r 48000 -p 256 -C 2 -P 2 >/dev/null 2>&1 &
  jack_pid=$!
  # Up to ten seconds, moving on at once when the name was taken meanwhile.
  for _ in $(seq 100); do
    if ! kill -0 "$jack_pid" 2>/dev/null; then break; fi
    if jack_answers "$name" && kill -0 "$jack_pid" 2>/dev/null; then
      STATION_JACK_SERVER=$name
      break
    fi
    sleep 0.1
  done
  [ "$STATION_JACK_SERVER" = failed ] || break
  kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null || true
  jack_pid=
done
if [ "$STATION_JACK_SERVER" = failed ]; then
  echo "The JACK dummy server did not start: the sound tests will be skipped." >&2
fi

(cd build && ctest --output-on-failure -j"$jobs")
stage_done "normal suite"

cmake -S . -B build-tsan -DSTATION_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-tsan -j"$jobs"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j"$jobs")
stage_done "ThreadSanitizer build and suite"

# A second full build with ASan and UBSan (lean: -O1, no benchmarks); any
# finding ends its test with the report. Leaks that belong to the system's
# libraries are listed in tests/sanitizers/lsan.supp.
cmake -S . -B build-asan -DSTATION_ASAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-asan -j"$jobs"
stage_done "AddressSanitizer build"
(cd build-asan &&
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$PWD/../tests/sanitizers/lsan.supp:print_suppressions=0" \
  ctest --output-on-failure -j"$jobs")
stage_done "AddressSanitizer suite"

bash scripts/run-fuzz.sh
stage_done "fuzz build and runs"

# The Windows build, cross-built with mingw-w64, and its tests under wine.
bash scripts/windows/test.sh
stage_done "Windows build and tests under wine"
