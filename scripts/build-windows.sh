#!/usr/bin/env bash
# Cross-builds the show for 64-bit Windows into build-windows/ (nuvdemo.exe): its libraries
# first, from Debian's source packages into the cache outside the checkout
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
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DWINDOWS_DEPS="$deps" \
  -DWINDOWS_ICON="$PWD/build-windows/icons/nuvdemo.ico" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build-windows -j"$(nproc)"
