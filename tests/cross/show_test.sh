#!/usr/bin/env bash
# The show of a cross-build, run through qemu-user on a private X server: it shows the opening
# picture, and Escape ends it with status 0.
# Usage: show_test.sh EMULATOR NUVDEMO DATA_DIR INSTALLED_CHECK
#   EMULATOR: the command that runs the build's programs, words split (e.g. "qemu-aarch64-static -L /");
#   INSTALLED_CHECK: the machine's own build of tests/installed_check, which watches the display.
set -euo pipefail
read -r -a emulator <<< "$1"
nuvdemo=$(realpath "$2") data=$(realpath "$3") check=$4
patience=120  # seconds to wait for anything awaited

tmp=$(mktemp -d)
xvfb_pid='' show_pid=''
finish() {
  [ -z "$show_pid" ] || kill "$show_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap finish EXIT
fail() { echo "show_test: $*" >&2; exit 1; }
await() {
  local what=$1 deadline=$((SECONDS + patience))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "waited $patience s for $what"
    sleep 0.1
  done
}

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
await "Xvfb to name its display" test -s "$tmp/display"
display=:$(cat "$tmp/display")
mkdir "$tmp/show"
ln -s "$data" "$tmp/show/data"
(cd "$tmp/show" && DISPLAY=$display SDL_AUDIODRIVER=dummy exec "${emulator[@]}" "$nuvdemo") > "$tmp/show.log" 2>&1 &
show_pid=$!
"$check" screen "$display" "$data/nuv001.nuv" || { cat "$tmp/show.log"; exit 1; }
DISPLAY=$display xdotool key Escape
await "the show to end after Escape" eval '! kill -0 $show_pid 2>/dev/null'
status=0
wait "$show_pid" || status=$?
show_pid=''
[ $status -eq 0 ] || fail "the show ended with status $status after Escape: $(cat "$tmp/show.log")"
echo "show_test: $nuvdemo showed the opening picture and ended on Escape with status 0"
