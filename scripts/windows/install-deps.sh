#!/usr/bin/env bash
# Installs what the Windows build and its tests need beyond scripts/install-deps.sh:
# the mingw-w64 cross compilers, wine, NSIS for the installer, the tools that
# unpack and build Debian's source packages, and a deb-src entry beside every
# deb entry of the system's package sources, so that apt-get source finds the
# same release.
set -euo pipefail
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine64
  dpkg-dev patch xz-utils bzip2 ninja-build tcl  # Debian's sources; SQLite's amalgamation wants tclsh
  socat  # the COM pair of the serial tests
  nsis  # makensis, for the installer
)
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sources=/etc/apt/sources.list.d/station-windows-src.sources
update=0
if [ ! -f "$sources" ] && ! apt-cache showsrc --only-source zlib 2>/dev/null | grep -q '^Version:'; then
  # Every "Types: deb" stanza again as deb-src; one-line "deb" entries likewise.
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t\n]|$)/ && !/deb-src/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f" >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list | sed 's/^/# one-line: /' >>"$tmp"
  fi
  $SUDO install -m 0644 "$tmp" "$sources"
  if grep -q '^# one-line: ' "$tmp"; then
    sed -n 's/^# one-line: //p' "$tmp" | $SUDO tee /etc/apt/sources.list.d/station-windows-src.list >/dev/null
    $SUDO sed -i '/^# one-line: /d' "$sources"
  fi
  rm -f "$tmp"
  update=1
fi

if ((${#missing[@]})) || [ "$update" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi
