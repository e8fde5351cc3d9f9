#!/usr/bin/env bash
# Builds the libraries of the Windows program from Debian's own source
# packages, at the versions the Linux build uses, with mingw-w64, into one
# prefix kept in a cache folder outside the work tree:
#   ${STATION_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/station-windows}/<key>
# The key covers the package versions, the toolchain and this recipe, so a
# second build with the same inputs rebuilds nothing. The prefix's path is the
# last line of the standard output.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32
cc=$triple-gcc-posix
cxx=$triple-g++-posix
jobs=${STATION_JOBS:-$(nproc)}

# Source package, and the Linux development package whose version it follows.
sources=(
  "zlib zlib1g-dev"
  "libpng1.6 libpng-dev"
  "freetype libfreetype-dev"
  "libsdl2 libsdl2-dev"
  "portaudio19 portaudio19-dev"
  "mpg123 libmpg123-dev"
  "sqlite3 libsqlite3-dev"
  "curl libcurl4-openssl-dev"
  "fmtlib libfmt-dev"
  "googletest libgtest-dev"
  "libstb libstb-dev"
  "imgui libimgui-dev"
)

offered_versions() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u
}

# The source version of the installed Linux package when the archive still
# offers it, else the newest source version it offers.
source_version() {
  local src=$1 dev=$2 installed offered newest=""
  installed=$(dpkg-query -W -f='${source:Version}' "$dev" 2>/dev/null || true)
  offered=$(offered_versions "$src")
  [ -n "$offered" ] || { echo "No source package $src: is there a deb-src entry?" >&2; return 1; }
  if [ -n "$installed" ] && grep -qxF "$installed" <<<"$offered"; then
    echo "$installed"
    return
  fi
  for v in $offered; do
    if [ -z "$newest" ] || dpkg --compare-versions "$v" gt "$newest"; then newest=$v; fi
  done
  echo "$newest"
}

declare -A version
manifest=""
for entry in "${sources[@]}"; do
  read -r src dev <<<"$entry"
  version[$src]=$(source_version "$src" "$dev")
  manifest+="$src=${version[$src]}"$'\n'
done
# The header-only tl-expected comes as Debian ships it in libexpected-dev.
manifest+="libexpected-dev=$(dpkg-query -W -f='${Version}' libexpected-dev)"$'\n'
manifest+="toolchain=$($cxx --version | head -n 1) $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)"$'\n'
manifest+="cmake=$(cmake --version | head -n 1)"$'\n'
manifest+="recipe=$(cat "$0" "$toolchain" | sha256sum | cut -c1-16)"$'\n'
key=$(printf '%s' "$manifest" | sha256sum | cut -c1-16)

cache=${STATION_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/station-windows}
prefix="$cache/$key"
work="$cache/work-$key"
started=$(date +%s)

# apt-get source checks every file against the signed index. When the mirror
# lacks only an upstream signature (.asc), dpkg-source refuses to unpack; the
# tarballs are then checked against the .dsc and unpacked here, with Debian's
# patches applied in their order.
unpack_by_hand() {
  local src=$1 ver=$2
  local full=${ver#*:}
  local upstream=${full%-*}
  local dsc="${src}_${full}.dsc"
  sed -n '/^Checksums-Sha256:/,/^[A-Z]/p' "$dsc" | awk 'NF==3 {print $1"  "$3}' | while read -r sum name; do
    [ -f "$name" ] || continue
    echo "$sum  $name" | sha256sum -c --quiet -
  done
  local dir="$src-$upstream" main component name
  mkdir "$dir"
  main=$(ls "${src}_${upstream}".orig.tar.* | grep -v '\.asc$' | head -n 1)
  tar -xf "$main" -C "$dir" --strip-components=1
  for component in "${src}_${upstream}".orig-*.tar.*; do
    [ -e "$component" ] || continue
    case $component in *.asc) continue ;; esac
    name=${component#"${src}_${upstream}".orig-}
    name=${name%%.tar.*}
    mkdir -p "$dir/$name"
    tar -xf "$component" -C "$dir/$name" --strip-components=1
  done
  tar -xf "${src}_${full}".debian.tar.* -C "$dir"
  if [ -f "$dir/debian/patches/series" ]; then
    local patch options
    while read -r patch options; do
      case $patch in '' | '#'*) continue ;; esac
      patch -d "$dir" -s -p1 ${options:-} <"$dir/debian/patches/$patch"
    done <"$dir/debian/patches/series"
  fi
}

# The chosen version first; when the mirror cannot serve it, the other
# versions the index offers, newest first. Prints the unpacked folder.
fetch() {
  local src=$1 ver dir
  for ver in ${version[$src]} $(offered_versions "$src" | sort -rV); do
    if (
      cd "$work/src"
      if ! apt-get source -qq --only-source "$src=$ver" >>"$work/logs/fetch-$src" 2>&1; then
        [ -f "${src}_${ver#*:}.dsc" ] || exit 1
        rm -rf "$src"-*/
        unpack_by_hand "$src" "$ver"
      fi
    ); then
      dir=$(find "$work/src" -maxdepth 1 -type d -name "$src-*" | head -n 1)
      if [ -n "$dir" ]; then
        echo "$src=$ver" >>"$work/fetched"
        echo "$dir"
        return 0
      fi
    fi
  done
  cat "$work/logs/fetch-$src" >&2
  echo "No source of $src could be fetched" >&2
  return 1
}

export CFLAGS="-O2" CXXFLAGS="-O2" LDFLAGS="-static-libgcc"
cmake_build() {
  local name=$1 src=$2
  shift 2
  cmake -S "$src" -B "$work/build/$name" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSTATION_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$work/build/$name" -j"$jobs"
  cmake --install "$work/build/$name"
}

build_zlib() {
  local src
  src=$(fetch zlib)
  # Debian's source leaves out the win32 folder with its makefile and version
  # resource; the library is its fifteen sources, every function exported.
  local name files=()
  for name in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
    uncompr zutil; do files+=("$src/$name.c"); done
  mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"
  "$cc" -O2 -shared -static-libgcc -I"$src" -o "$prefix/bin/zlib1.dll" "${files[@]}" \
    -Wl,--out-implib,"$prefix/lib/libz.dll.a"
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  local upstream=${version[zlib]#*:}
  upstream=${upstream%%-*}
  mkdir -p "$prefix/lib/pkgconfig"
  sed -e "s|@prefix@|$prefix|; s|@exec_prefix@|\${prefix}|; s|@libdir@|\${prefix}/lib|" \
    -e "s|@sharedlibdir@|\${prefix}/lib|; s|@includedir@|\${prefix}/include|; s|@VERSION@|${upstream%.dfsg}|" \
    "$src/zlib.pc.in" >"$prefix/lib/pkgconfig/zlib.pc"
}

build_libpng() {
  local src
  src=$(fetch libpng1.6)
  cmake_build libpng "$src" -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
}

build_freetype() {
  local src
  src=$(fetch freetype)
  # Debian builds without bzip2 and HarfBuzz; PNG and zlib carry the colour emoji.
  cmake_build freetype "$src" -DBUILD_SHARED_LIBS=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON
}

build_sdl2() {
  local src
  src=$(fetch libsdl2)
  cmake_build sdl2 "$src" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF
}

build_portaudio() {
  local src
  src=$(fetch portaudio19)
  # This version's build leaves WASAPI to Visual Studio. mingw-w64's own
  # headers carry it: the host is enabled for every Windows compiler and reads
  # them (by their lower-case names, with the device name key in its own header)
  # instead of the stand-ins the source ships for old MinGW.
  sed -i 's/^  IF(MSVS)$/  IF(WIN32)/' "$src/CMakeLists.txt"
  sed -i 's|SET(PA_PRIVATE_INCLUDE_PATHS ${PA_PRIVATE_INCLUDE_PATHS} src/hostapi/wasapi/mingw-include)||' \
    "$src/CMakeLists.txt"
  sed -i -e 's/^#if defined(_MSC_VER) \&\& (_MSC_VER >= 1400)$/#if (defined(_MSC_VER) \&\& (_MSC_VER >= 1400)) || defined(__MINGW64_VERSION_MAJOR)/' \
    -e 's/<Avrt.h>/<avrt.h>/; s/<Audioclient.h>/<audioclient.h>/' \
    -e 's/^\t#include <functiondiscoverykeys.h>$/\t#include <functiondiscoverykeys_devpkey.h>/' \
    "$src/src/hostapi/wasapi/pa_win_wasapi.c"
  cmake_build portaudio "$src" -DPA_USE_WMME=ON -DPA_USE_DS=OFF -DPA_USE_WDMKS=OFF -DPA_USE_ASIO=OFF
  mkdir -p "$prefix/bin"
  mv "$prefix"/lib/*portaudio*.dll "$prefix/bin/"
}

build_mpg123() {
  local src
  src=$(fetch mpg123)
  cmake_build mpg123 "$src/ports/cmake" -DBUILD_SHARED_LIBS=ON -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF \
    -DNO_LFS_ALIAS=OFF
}

build_sqlite3() {
  local src
  src=$(fetch sqlite3)
  # The amalgamation is generated by the source tree's own tools, built for this machine.
  mkdir -p "$work/build/sqlite3"
  (cd "$work/build/sqlite3" && "$src/configure" --disable-tcl >/dev/null && make -j"$jobs" sqlite3.c >/dev/null)
  # The compile-time options of Debian's build.
  local options=(
    -O2 -fno-strict-aliasing
    -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
    -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS
    -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1
    -DSQLITE_ENABLE_UNLOCK_NOTIFY
    -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB
    -DSQLITE_ALLOW_ROWID_IN_VIEW
    -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
    -DSQLITE_ENABLE_LOAD_EXTENSION
    -DSQLITE_ENABLE_JSON1
    -DSQLITE_LIKE_DOESNT_MATCH_BLOBS
    -DSQLITE_THREADSAFE=1
    -DSQLITE_ENABLE_FTS3_TOKENIZER=1
    -DSQLITE_USE_URI=1
    -DSQLITE_MAX_SCHEMA_RETRY=25
    -DSQLITE_ENABLE_PREUPDATE_HOOK
    -DSQLITE_ENABLE_SESSION
    -DSQLITE_ENABLE_STMTVTAB
    -DSQLITE_MAX_VARIABLE_NUMBER=250000
    # what Debian's configure line adds
    -DSQLITE_ENABLE_FTS4 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_MATH_FUNCTIONS
  )
  mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"
  "$cc" "${options[@]}" -shared -static-libgcc -o "$prefix/bin/sqlite3.dll" "$work/build/sqlite3/sqlite3.c" \
    -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a"
  cp "$work/build/sqlite3/sqlite3.h" "$src/src/sqlite3ext.h" "$prefix/include/"
}

build_curl() {
  local src
  src=$(fetch curl)
  # HTTP and HTTPS only, TLS through the system's Schannel.
  cmake_build curl "$src" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF \
    -DENABLE_MANUAL=OFF -DENABLE_UNICODE=ON -DCURL_DISABLE_LDAP=ON
}

build_fmt() {
  local src
  src=$(fetch fmtlib)
  cmake_build fmt "$src" -DFMT_TEST=OFF -DFMT_DOC=OFF -DBUILD_SHARED_LIBS=OFF
}

build_googletest() {
  local src
  src=$(fetch googletest)
  cmake_build googletest "$src" -DBUILD_GMOCK=ON -DBUILD_SHARED_LIBS=OFF
}

build_stb() {
  local src
  src=$(fetch libstb)
  # Dear ImGui takes only the rectangle packer and the TrueType reader from it.
  local objs=stb_rect_pack_truetype.o
  make -C "$src" CC="$cc" AR=$triple-ar CFLAGS="-O2 -Wall -fwrapv" OBJS=$objs libstb.a
  make -C "$src" OBJS=$objs PREFIX="$prefix" LIBDIR=lib install-static
  mkdir -p "$prefix/include/stb" "$prefix/lib/pkgconfig"
  cp "$src"/*.h "$prefix/include/stb/"
  sed 's|@prefix@|'"$prefix"'|; s|@libdir@|lib|; s|@includedir@|include/stb|' "$src/stb.pc.in" \
    >"$prefix/lib/pkgconfig/stb.pc"
}

build_imgui() {
  local src
  src=$(fetch imgui)
  # Debian's own Makefile and defines; the backends that need libraries the
  # program does not use (Allegro, GLFW, GLUT, Vulkan) are left out.
  local srcs="imgui.cpp imgui_demo.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp misc/cpp/imgui_stdlib.cpp
    misc/freetype/imgui_freetype.cpp backends/imgui_impl_opengl2.cpp backends/imgui_impl_opengl3.cpp
    backends/imgui_impl_sdl.cpp"
  local pc="env PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH= pkg-config"
  make -C "$src" -j"$jobs" CXX="$cxx" AR=$triple-ar CXXFLAGS="-O2 -Wall -I$prefix/include" PKG_CONFIG="$pc" SRCS="$srcs" \
    VERSION="${version[imgui]%%+*}" PREFIX="$prefix" LIBDIR=lib install
}

install_expected() {
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/tl "$prefix/include/"
  cp -r /usr/share/cmake/tl-expected "$prefix/share/cmake/"
}

# A chain of steps run by the script itself in a new process (see run below).
if [ -n "${STATION_LIBRARIES_STEP:-}" ]; then
  for step in "$@"; do "$step"; done
  exit 0
fi

mkdir -p "$cache"
# One build per key at a time; a second caller waits and then finds it made.
exec 9>"$cache/$key.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "Windows libraries cached in $prefix" >&2
  echo "$prefix"
  exit 0
fi
rm -rf "$prefix" "$work"
mkdir -p "$work/src" "$work/build" "$work/logs" "$prefix"
echo "Building the Windows libraries into $prefix" >&2

# Independent chains side by side, each in a process of its own (so that a
# failing command stops its chain) with its own log.
run() {
  local name=$1
  shift
  if ! STATION_LIBRARIES_STEP=1 bash "$0" "$@" >"$work/logs/$name.log" 2>&1; then
    echo "::error:: building $name for Windows failed; the end of its log:" >&2
    tail -n 40 "$work/logs/$name.log" >&2
    return 1
  fi
  echo "  $name built ($(($(date +%s) - started)) s)" >&2
}
pids=()
run fonts build_zlib build_libpng build_freetype & pids+=($!)
run sdl2 build_sdl2 & pids+=($!)
run portaudio build_portaudio & pids+=($!)
run mpg123 build_mpg123 & pids+=($!)
run sqlite3 build_sqlite3 & pids+=($!)
run curl build_curl & pids+=($!)
run fmt build_fmt install_expected & pids+=($!)
run googletest build_googletest & pids+=($!)
run stb build_stb & pids+=($!)
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" = 0 ] || exit 1
run imgui build_imgui

{
  printf '%s' "$manifest"
  echo "fetched:"
  sort "$work/fetched"
} >"$prefix/manifest"
touch "$prefix/.complete"
rm -rf "$work"
echo "Windows libraries built in $(($(date +%s) - started)) s" >&2
echo "$prefix"
