#!/usr/bin/env bash
# Cross-builds the show for 64-bit Windows into build-windows/ (nuvdemo.exe and nuvcapture.exe,
# stripped, their debugging information beside them in nuvdemo.exe.debug and nuvcapture.exe.debug):
# its libraries first, from Debian's source packages into the cache outside the checkout
# (scripts/build-windows-deps.sh, nothing rebuilt when warm), then the show with MinGW-w64. The
# icon comes from the Linux build's make_data (build/, configured here if it is not yet).
# Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(bash scripts/build-windows-deps.sh)
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target make_data -j"$(nproc)" >/dev/null
mkdir -p build-windows
build/make_data --icons build-windows/icons >/dev/null
# Debugging information (kept beside the programs, which are stripped) naming no folder of this
# machine: the checkout and the libraries' cache are ".", wherever they are.
flags="-g -ffile-prefix-map=$PWD=. -ffile-prefix-map=$(dirname "$deps")=."
# CMake keeps what pkg-config found in its cache: on libraries in another folder (a new toolchain's
# key, another NUVDEMO_CACHE), the build is configured afresh.
if [ "$(sed -n 's/^sdl_PREFIX:INTERNAL=//p' build-windows/CMakeCache.txt 2>/dev/null)" != "$deps" ]; then
  rm -f build-windows/CMakeCache.txt
fi
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DWINDOWS_DEPS="$deps" \
  -DWINDOWS_ICON="$PWD/build-windows/icons/nuvdemo.ico" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" "$@" >/dev/null
cmake --build build-windows -j"$(nproc)"
