#!/usr/bin/env bash
# Builds the station for 64-bit Windows on this Debian machine: installs what
# is missing, builds the libraries from Debian's source packages (cached, see
# scripts/windows/build-libraries.sh), cross-builds with mingw-w64 and leaves
# build-windows/station.exe with its DLLs and fonts/ beside it, and the
# installer build-windows/setup_zorvane_v<version>.exe (scripts/windows/installer.nsi).
# With --tests it also builds the Windows test programs (scripts/windows/test.sh runs them).
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
[ "${1:-}" = --tests ] && tests=ON
bash scripts/install-deps.sh
bash scripts/windows/install-deps.sh
prefix=$(bash scripts/windows/build-libraries.sh | tail -n 1)

build=build-windows
# Found libraries are remembered by path: another prefix needs a new configuration.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "STATION_WINDOWS_PREFIX:UNINITIALIZED=$prefix" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DSTATION_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DSTATION_TESTS="$tests"
cmake --build "$build" -j"${STATION_JOBS:-$(nproc)}"

# What the programs need beside them: the libraries' DLLs and the fonts.
cp "$prefix"/bin/*.dll "$build/"
mkdir -p "$build/fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans{,-Bold,-Oblique}.ttf \
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono{,-Bold}.ttf \
  /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf "$build/fonts/"
echo "Windows program: $build/station.exe"
bash scripts/windows/make-installer.sh "$build"
