#!/usr/bin/env bash
# The whole show, headless, under valgrind memcheck: the music runs fast through SDL's disk
# audio driver, every scene passes, then a close request ends it. Fails on any invalid read or
# write and on any leak beyond what the show and its libraries keep to the end on purpose.
set -u
show=$1 data=$2 suppressions=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -r "$data" "$dir/data"
cd "$dir"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/audio.raw" SDL_DISKAUDIODELAY=0 \
  valgrind --fair-sched=yes --error-exitcode=3 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --suppressions="$suppressions" --log-file="$dir/valgrind.log" "$show" &
pid=$!
music_bytes=$((100 * 44100 * 4))
for _ in $(seq 1 600); do
  size=$(stat -c %s "$dir/audio.raw" 2>/dev/null || echo 0)
  [ "$size" -gt $((music_bytes + 44100 * 4)) ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.5
done
echo "audio handed out: $(stat -c %s "$dir/audio.raw" 2>/dev/null || echo 0) bytes"
kill -TERM $pid
wait $pid
status=$?
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|Invalid" "$dir/valgrind.log"
[ $status -eq 0 ] || { echo "the show under valgrind ended with status $status"; cat "$dir/valgrind.log" | tail -60; exit 1; }
