#!/usr/bin/env bash
# The Windows test stage: builds the Windows programs and tests
# (scripts/build-windows.sh --tests) and runs the tests under wine, in a wine
# prefix of the build folder made once, with no display and no network. Two
# linked pseudo-terminals, mapped as COM11 and COM12 in the prefix's dosdevices
# folder, are the COM pair of the serial tests. Then the whole program and its
# installer under wine on a virtual display, driven by the Linux build's
# test_main (tests/main/wine_program_test.cpp).
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$(date +%s)
bash scripts/build-windows.sh --tests
build=$PWD/build-windows
echo "Windows build: $(($(date +%s) - started)) s"

export WINEPREFIX="$build/wine"
export WINEARCH=win64
export WINEDEBUG=-all
# No downloads of the .NET and HTML engines, no desktop integration.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/.station-ready" ]; then
  rm -rf "$WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  touch "$WINEPREFIX/.station-ready"
fi

pair="$build/com-pair"
mkdir -p "$pair"
rm -f "$pair/a" "$pair/b"
socat pty,raw,echo=0,link="$pair/a" pty,raw,echo=0,link="$pair/b" &
socat_pid=$!
trap 'kill "$socat_pid" 2>/dev/null; wait "$socat_pid" 2>/dev/null || true; /usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -e "$pair/a" ] && [ -e "$pair/b" ] && break
  sleep 0.1
done
ln -sfn "$pair/a" "$WINEPREFIX/dosdevices/com11"
ln -sfn "$pair/b" "$WINEPREFIX/dosdevices/com12"
export STATION_TEST_COM_PAIR="COM11 COM12"

# The HTTP and HTTPS server of the HTTP tests, with a certificate for
# "localhost" made here.
peer="$build/http-peer"
mkdir -p "$peer"
if [ ! -f "$peer/cert.pem" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=localhost -addext subjectAltName=DNS:localhost \
    -keyout "$peer/key.pem" -out "$peer/cert.pem" 2>/dev/null
fi
rm -f "$peer/ports"
exec 8> >(python3 scripts/windows/http_peer.py "$peer/cert.pem" "$peer/key.pem" "$peer/ports")
for _ in $(seq 100); do
  [ -f "$peer/ports" ] && break
  sleep 0.1
done
read -r http_port https_port <"$peer/ports"
export STATION_TEST_HTTP="http://127.0.0.1:$http_port" STATION_TEST_HTTPS="https://localhost:$https_port"
export STATION_TEST_CA="Z:$peer/cert.pem"

# The tones of the call launcher tests, encoded here (wine has no encoder):
# a 440 Hz sine, as tests/support/test_audio_files.hpp writes it, through lame.
tones="$build/tones"
mkdir -p "$tones"
for tone in "1 44100 1" "90 8000 1"; do
  read -r seconds rate channels <<<"$tone"
  mp3="$tones/tone-$seconds-$rate-$channels.mp3"
  [ -f "$mp3" ] && continue
  python3 - "$tones/source.wav" "$seconds" "$rate" "$channels" <<'PY'
import math, struct, sys, wave
path, seconds, rate, channels = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
with wave.open(path, "wb") as w:
    w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
    frames = bytearray()
    for i in range(int(seconds * rate)):
        s = int(12000 * math.sin(2 * math.pi * 440.0 * i / rate))
        frames += struct.pack("<h", s) * channels
    w.writeframes(bytes(frames))
PY
  lame --quiet -b 64 "$tones/source.wav" "$mp3"
  rm -f "$tones/source.wav"
done
export STATION_TEST_TONES="Z:$tones"

# Wine finds no sound device on a machine without a sound card. ALSA's null
# plugin as the default device gives it one each way, which it offers to
# PortAudio's MME and WASAPI hosts: what is played there is discarded, what is
# captured is silence.
sound="$build/wine-sound"
mkdir -p "$sound"
printf '</usr/share/alsa/alsa.conf>\npcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$sound/asound.conf"
export ALSA_CONFIG_PATH="$sound/asound.conf" STATION_TEST_WINDOWS_SOUND=1

(cd "$build" && ctest --output-on-failure -j"$(nproc)")
echo "Windows tests: $(($(date +%s) - started)) s"

# The whole program: the Linux side plays the radio, the display and the
# operator; the tests map COM1 themselves and start their own Xvfb.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target test_main
/usr/lib/wine/wineserver -w
STATION_WINDOWS_BUILD="$build" build/test_main --gtest_filter='WineProgram.*' --gtest_brief=1
echo "Windows stage: $(($(date +%s) - started)) s"
