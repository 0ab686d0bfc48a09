#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them for a bounded time in all (default 60 s of
# CPU, shared between them: half each, side by side) from seed corpora the project makes
# itself: the sound layer's open and decode, and the pictures' header check with the display
# library's loader behind it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
each=$(( seconds / 2 > 1 ? seconds / 2 : 1 ))
CXX=clang++ bash scripts/build.sh fuzz -DDEMO_FUZZ=ON -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF
rm -rf build-fuzz/seeds build-fuzz/corpus build-fuzz/bitmap_seeds build-fuzz/bitmap_corpus
mkdir -p build-fuzz/seeds build-fuzz/corpus build-fuzz/bitmap_seeds build-fuzz/bitmap_corpus
./build-fuzz/make_fuzz_seeds build-fuzz/seeds build-fuzz/bitmap_seeds
# What the libraries themselves leak is listed in tests/lsan.supp, as for the tests.
sound_open_fuzz() {
  ASAN_OPTIONS=allocator_may_return_null=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
    exec ./build-fuzz/sound_open_fuzz -max_total_time="$each" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 build-fuzz/corpus build-fuzz/seeds
}
# A picture the check lets through may take 128 MiB of pixels; anything near a gigabyte is a fault.
bitmap_check_fuzz() {
  ASAN_OPTIONS=allocator_may_return_null=1 SDL_VIDEODRIVER=dummy \
    exec ./build-fuzz/bitmap_check_fuzz -max_total_time="$each" -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -max_len=4096 -print_final_stats=1 build-fuzz/bitmap_corpus build-fuzz/bitmap_seeds
}
# Side by side, each on a core of its own where there are two, each with a log of its own (each
# runs in place of its subshell, so that a stop reaches it).
trap 'kill $(jobs -p) 2>/dev/null; exit 130' INT
trap 'kill $(jobs -p) 2>/dev/null; exit 143' TERM
sound_open_fuzz >build-fuzz/sound_open_fuzz.log 2>&1 &
sound_pid=$!
bitmap_check_fuzz >build-fuzz/bitmap_check_fuzz.log 2>&1 &
bitmap_pid=$!
status=0
wait "$sound_pid" || status=$?
wait "$bitmap_pid" || status=$?
cat build-fuzz/sound_open_fuzz.log build-fuzz/bitmap_check_fuzz.log
exit "$status"
