#!/usr/bin/env bash
# Installs what is missing, builds the station and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATION_TESTS=OFF -DSTATION_BENCH=OFF
cmake --build build -j"$(nproc)" --target station
mkdir -p run
cd run && exec ../build/station
