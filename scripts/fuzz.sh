#!/usr/bin/env bash
# Builds the sound layer's fuzz target with clang and runs it for a bounded time (default 60 s)
# from a seed corpus the project makes itself.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CXX=clang++ bash scripts/build.sh fuzz -DDEMO_FUZZ=ON -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF
rm -rf build-fuzz/seeds build-fuzz/corpus
mkdir -p build-fuzz/seeds build-fuzz/corpus
./build-fuzz/make_fuzz_seeds build-fuzz/seeds
ASAN_OPTIONS=allocator_may_return_null=1 \
  ./build-fuzz/sound_open_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
  -print_final_stats=1 build-fuzz/corpus build-fuzz/seeds
