#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once on the Release build (with the
# whole show under valgrind, and the web build in headless Chromium), once under AddressSanitizer
# and UndefinedBehaviorSanitizer, then the sound layer's fuzz target for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/build-web.sh
(cd build && ctest --output-on-failure -j2)
bash scripts/build.sh asan -DDEMO_SANITIZE=ON -DDEMO_BENCH=OFF
(cd build-asan && ctest --output-on-failure -j2)
bash scripts/fuzz.sh 60
