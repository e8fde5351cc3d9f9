#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (every tests/fuzz/<name>_fuzz.cpp)
# with clang, ASan and UBSan, and runs each for a bounded time on its seed
# corpus tests/fuzz/corpus/<name>/, several at once. A crash, a broken
# property, a leak or a hang fails the run and prints the reproducer.
# FUZZ_SECONDS (20) and FUZZ_RUNS (1000000) bound each target; whichever ends first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
runs=${FUZZ_RUNS:-1000000}
jobs=$(nproc)

cmake -S . -B build-fuzz -DSTATION_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j"$jobs" --target fuzz_targets

out=build-fuzz/runs
rm -rf "$out"
mkdir -p "$out"
targets=()
for src in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done

run_target() {
  local target=$1 dir="$out/$1"
  local seeds="tests/fuzz/corpus/${target%_fuzz}"
  mkdir -p "$dir/corpus"
  local corpora=("$dir/corpus")
  [ -d "$seeds" ] && corpora+=("$seeds")
  # New inputs go to the first folder, so the seeds in the repository stay as they are.
  if build-fuzz/fuzz/"$target" -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$dir/" "${corpora[@]}" >"$dir/log" 2>&1; then
    echo "fuzz $target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$dir/log" || echo done)"
    return 0
  fi
  echo "::error:: fuzz $target FAILED; its output:"
  tail -n 60 "$dir/log"
  for artifact in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/slow-unit-*; do
    [ -e "$artifact" ] || continue
    echo "reproducer $artifact ($(stat -c %s "$artifact") bytes), first bytes:"
    od -A d -t x1 "$artifact" | head -n 16
    echo "replay with: build-fuzz/fuzz/$target $artifact"
  done
  return 1
}

for target in "${targets[@]}"; do
  # At most one target per core at a time.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  (if run_target "$target"; then echo 0 >"$out/$target.status"; else echo 1 >"$out/$target.status"; fi) &
done
wait
failed=0
for target in "${targets[@]}"; do
  [ "$(cat "$out/$target.status" 2>/dev/null)" = 0 ] || { failed=1; echo "fuzz $target failed"; }
done
exit "$failed"
