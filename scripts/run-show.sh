#!/usr/bin/env bash
# Installs only what building and playing the show needs, builds the show and make_data alone
# (in build-show/: no capture, tests or benchmarks), makes the data files that data/ lacks, and
# starts the show.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh show
bash scripts/build.sh show -DDEMO_CAPTURE=OFF -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF
./build-show/make_data data
exec ./build-show/nuvdemo
