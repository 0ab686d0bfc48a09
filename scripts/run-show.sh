#!/usr/bin/env bash
# Installs only what building and playing the show needs, builds the show and make_data alone
# (in build-show/: no capture, tests, benchmarks or installable data set), makes the data files
# that data/ lacks, and starts the show.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh show
cmake -S . -B build-show -DCMAKE_BUILD_TYPE=Release -DDEMO_CAPTURE=OFF -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF >/dev/null
cmake --build build-show --target nuvdemo make_data -j"$(nproc)"
./build-show/make_data data
exec ./build-show/nuvdemo
