#!/usr/bin/env bash
# The whole show, headless, under valgrind memcheck: the music runs fast through SDL's disk
# audio driver, every scene passes, then a close request ends it. Fails on any invalid read or
# write, any use of an uninitialised value, and any leak beyond what the show and its libraries
# keep to the end on purpose. With "small_opening", the opening picture is 8 x 8, so most of the
# first screen shown is what the display set-up left there, and the show ends once started.
set -u
show=$1 data=$2 suppressions=$3 mode=${4:-whole_show}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -r "$data" "$dir/data"
cd "$dir"
if [ "$mode" = small_opening ]; then
  # An 8 x 8 24-bit bitmap: file header, 40-byte info header, then 8 rows of 24 bytes.
  { printf 'BM\xf6\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00'
    printf '\x28\x00\x00\x00\x08\x00\x00\x00\x08\x00\x00\x00\x01\x00\x18\x00'
    printf '\x00\x00\x00\x00\xc0\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    for _ in $(seq 1 64); do printf '\x40\x80\xc0'; done; } > data/nuv001.nuv
fi
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/audio.raw" SDL_DISKAUDIODELAY=0 \
  valgrind --fair-sched=yes --error-exitcode=3 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --suppressions="$suppressions" --log-file="$dir/valgrind.log" "$show" &
pid=$!
music_bytes=$((100 * 44100 * 4))
# The whole show: until the music has been handed out. Once started: until the audio output
# exists; the first present comes before the show takes the close request.
wanted=$((music_bytes + 44100 * 4))
[ "$mode" = small_opening ] && wanted=0
for _ in $(seq 1 600); do
  size=$(stat -c %s "$dir/audio.raw" 2>/dev/null || echo -1)
  [ "$size" -ge "$wanted" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.5
done
handed=$(stat -c %s "$dir/audio.raw" 2>/dev/null || echo 0)
echo "audio handed out: $handed bytes"
kill -TERM $pid
wait $pid
status=$?
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|Invalid|uninitialised" "$dir/valgrind.log" | sort | uniq -c | head -20
[ $status -eq 0 ] || { echo "the show under valgrind ended with status $status"; cat "$dir/valgrind.log" | tail -60; exit 1; }
# The whole show ran only if the whole music was handed out (every scene's cut lies within it).
[ "$handed" -ge "$wanted" ] ||
  { echo "waited for $wanted bytes of audio (the music and a second more); $handed were handed out in 300 s"; exit 1; }
