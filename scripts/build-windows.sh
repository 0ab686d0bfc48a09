#!/usr/bin/env bash
# Cross-builds the show for 64-bit Windows into build-windows/ (nuvdemo.exe): its libraries
# first, from Debian's source packages into the cache outside the checkout
# (scripts/build-windows-deps.sh, nothing rebuilt when warm), then the show with MinGW-w64.
# Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(bash scripts/build-windows-deps.sh)
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DWINDOWS_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build-windows -j"$(nproc)"
