#!/usr/bin/env bash
# Whole-program figures of one or more builds of the program, for measuring
# only (the tests do not run this): a virtual display with a window manager,
# the swap counter shim, then measure.py for each build in turn.
#   bash scripts/measure/run.sh OUT LABEL=path/to/station [LABEL=path ...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$1"
shift
mkdir -p "$out"
shim="$out/swap_counter.so"
gcc -O2 -shared -fPIC -o "$shim" "$here/swap_counter.c" $(pkg-config --cflags sdl2) -ldl -lpthread

display=":$((70 + RANDOM % 20))"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$out/xvfb.log" 2>&1 &
xvfb=$!
sleep 1
DISPLAY="$display" openbox >"$out/openbox.log" 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
sleep 1
for build in "$@"; do
  DISPLAY="$display" python3 "$here/measure.py" --station "${build#*=}" --shim "$shim" --out "$out" --label "${build%%=*}"
done
