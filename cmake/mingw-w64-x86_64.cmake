# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads).
# The libraries come from one prefix, STATION_WINDOWS_PREFIX (given on the
# command line or in the environment), made by scripts/windows/build-libraries.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

if(NOT STATION_WINDOWS_PREFIX AND DEFINED ENV{STATION_WINDOWS_PREFIX})
  set(STATION_WINDOWS_PREFIX "$ENV{STATION_WINDOWS_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STATION_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${STATION_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's own .pc files, never the build machine's.
if(STATION_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${STATION_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Test programs and discovery run under wine.
find_program(STATION_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(STATION_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STATION_WINE})
endif()
