#!/usr/bin/env bash
# Makes the Windows installer from a Windows build folder that holds
# station.exe, its DLLs and fonts/ (scripts/build-windows.sh leaves them so):
#   bash scripts/windows/make-installer.sh [build-windows]
# It leaves setup_zorvane_v<version>.exe in the build folder, the version being
# the CMake project's, the name the program's update check looks for.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build-windows}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "No project version in $build/CMakeCache.txt" >&2; exit 1; }
[ -f "$build/station.exe" ] || { echo "No station.exe in $build" >&2; exit 1; }

# The files to install, listed once for the installer and once for the
# uninstaller, which removes those and nothing else.
work="$build/installer"
mkdir -p "$work"
{
  echo '!macro InstallFiles'
  echo '  SetOutPath "$INSTDIR"'
  echo "  File \"$build/station.exe\""
  for dll in "$build"/*.dll; do echo "  File \"$dll\""; done
  echo '  SetOutPath "$INSTDIR\fonts"'
  for font in "$build"/fonts/*.ttf; do echo "  File \"$font\""; done
  echo '!macroend'
  echo '!macro RemoveFiles'
  echo '  Delete "$INSTDIR\station.exe"'
  for dll in "$build"/*.dll; do echo "  Delete \"\$INSTDIR\\$(basename "$dll")\""; done
  for font in "$build"/fonts/*.ttf; do echo "  Delete \"\$INSTDIR\\fonts\\$(basename "$font")\""; done
  echo '  RMDir "$INSTDIR\fonts"'
  echo '!macroend'
} >"$work/files.nsh"

setup="$build/setup_zorvane_v$version.exe"
makensis -V2 -DVERSION="$version" -DFILES="$work/files.nsh" -DOUTFILE="$setup" "$here/installer.nsi"
echo "Windows installer: $setup"
