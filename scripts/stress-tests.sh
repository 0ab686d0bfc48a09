#!/usr/bin/env bash
# Runs the end-to-end (X11 and Wayland), bad-data, heard-position and sound-server tests of the Release and the sanitizer builds
# while two busy processes hold both cores, as a loaded CI machine would; three rounds in a row by default
# (scripts/stress-tests.sh [rounds]). Not part of CI: it shows that no test hangs on timing.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/build.sh asan -DDEMO_SANITIZE=ON -DDEMO_BENCH=OFF

busy=()
stop_busy() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop_busy EXIT
for _ in 1 2; do
  (while :; do :; done) &
  busy+=($!)
done

for round in $(seq 1 "$rounds"); do
  for dir in build build-asan; do
    echo "== round $round of $rounds: $dir, with both cores busy"
    (cd "$dir" && ctest -R 'e2e|bad_data|heard_position|sound_server|stopped_server|wayland' -j2 --output-on-failure)
  done
done
echo "all $rounds rounds passed"
