#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once on the Release build (with the
# whole show under valgrind, and the web build in headless Chromium), once under AddressSanitizer
# and UndefinedBehaviorSanitizer, then the sound layer's fuzz target for a minute. Prints how
# long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "== stage '$name' took $((SECONDS - start)) s"
}
release_tests() { bash scripts/build.sh && bash scripts/build-web.sh && (cd build && ctest --output-on-failure -j2); }
sanitizer_tests() {
  bash scripts/build.sh asan -DDEMO_SANITIZE=ON -DDEMO_BENCH=OFF && (cd build-asan && ctest --output-on-failure -j2)
}
stage install bash scripts/install-deps.sh
stage "Release build, web build and tests" release_tests
stage "sanitizer build and tests" sanitizer_tests
stage fuzzing bash scripts/fuzz.sh 60
