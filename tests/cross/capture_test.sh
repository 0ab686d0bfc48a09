#!/usr/bin/env bash
# The same show on two architectures: nuvcapture of a cross-build, run through qemu-user, and the
# machine's own nuvcapture write the raw pair (-o x: x.y4m and x.wav) of the same data, seed and
# span. The video must be equal byte for byte. The sound must be equal but for single steps of
# the last bit: the music's MP3 is decoded by the system's libmpg123 to floats with code of each
# processor's own (on amd64 alone its AVX and SSE decoders give different bits), so a sample
# that falls near a rounding boundary of the 16-bit output may land either side of it.
# Usage: capture_test.sh EMULATOR NUVCAPTURE NATIVE_NUVCAPTURE DATA_DIR SECONDS
set -euo pipefail
read -r -a emulator <<< "$1"
cross=$(realpath "$2") native=$(realpath "$3") data=$(realpath "$4") seconds=$5

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "capture_test: $*" >&2; exit 1; }
mkdir "$tmp/cross" "$tmp/native"
args=(-o x --seed 7 --seconds "$seconds" --data "$data")
(cd "$tmp/cross" && "${emulator[@]}" "$cross" "${args[@]}") 2> "$tmp/cross.log" || fail "$cross: $(cat "$tmp/cross.log")"
(cd "$tmp/native" && "$native" "${args[@]}") 2> "$tmp/native.log" || fail "$native: $(cat "$tmp/native.log")"
[ -s "$tmp/native/x.y4m" ] && [ -s "$tmp/native/x.wav" ] || fail "the native capture wrote no raw pair"
if ! cmp "$tmp/native/x.y4m" "$tmp/cross/x.y4m" > "$tmp/cmp.log" 2>&1; then
  # The frame of the first difference: each frame is a FRAME line and its planes.
  at=$(grep -o 'byte [0-9]*' "$tmp/cmp.log" | head -1 | cut -d' ' -f2)
  frame=$([ -z "$at" ] || head -c "$at" "$tmp/native/x.y4m" | grep -a -c '^FRAME')
  fail "x.y4m differs between the architectures: $(cat "$tmp/cmp.log")${frame:+ (frame $frame)}"
fi
echo "capture_test: ${seconds} s with seed 7: x.y4m ($(stat -c %s "$tmp/native/x.y4m") bytes) the same on both"
# The sound: the same header and length, each 16-bit sample within one step.
python3 - "$tmp/native/x.wav" "$tmp/cross/x.wav" <<'PYTHON' || fail "x.wav differs between the architectures"
import array, sys
native, cross = (open(name, 'rb').read() for name in sys.argv[1:3])
if native[:44] != cross[:44] or len(native) != len(cross):
    sys.exit(f"headers or lengths differ: {len(native)} and {len(cross)} bytes")
a, b = array.array('h', native[44:]), array.array('h', cross[44:])
steps = [abs(x - y) for x, y in zip(a, b) if x != y]
print(f"capture_test: x.wav: {len(steps)} of {len(a)} samples a step apart" if steps else
      "capture_test: x.wav: the same bytes")
if steps and max(steps) > 1:
    sys.exit(f"a sample differs by {max(steps)} steps")
PYTHON
