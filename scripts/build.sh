#!/usr/bin/env bash
# Configures and builds the show, its tools and tests: build/ (Release), or build-<name>/ with
# extra CMake arguments, as in: scripts/build.sh asan -DDEMO_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-}
dir=build${name:+-$name}
if [ $# -gt 0 ]; then shift; fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
