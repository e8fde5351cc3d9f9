#!/usr/bin/env bash
# Installs the Debian 12 packages the station needs to build, run and test.
set -euo pipefail
packages=(
  cmake g++ make pkg-config git
  libfmt-dev libexpected-dev libsqlite3-dev sqlite3 libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libimgui-dev libsdl2-dev libgl-dev libfreetype-dev
  fonts-dejavu-core fonts-noto-color-emoji
  portaudio19-dev libmpg123-dev zenity lame
  libasound2-dev libjack-jackd2-dev  # PortAudio's hosts, quieted and watched; the sound tests' JACK client
  socat libhamlib-utils python3 openssl
  xvfb xauth imagemagick x11-utils xdotool jackd2
  libx11-dev  # the whole-program tests read the virtual screen
  openbox  # the window manager of the program tests under it (push-to-talk, window layout) and of the measurements
  clang libclang-rt-14-dev  # the fuzz targets
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # jackd2 asks about real-time priority; answer no without a prompt.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
