#!/usr/bin/env bash
# The launcher and the desktop entry made for a prefix of awkward characters (a space, $, a
# backtick, both quotes): each names its folders whole, and nothing of the prefix runs as a
# command. The launcher is run from elsewhere; the desktop entry is checked by
# desktop-file-validate and started by GLib's gio, as a desktop starts it, where they are
# installed. Only the configure step runs: the show is a stand-in that says where it started.
# Usage: install_prefix_test.sh SOURCE_DIR CMAKE
set -euo pipefail
source_dir=$1
cmake=$2
patience=60  # seconds to wait for the launched stand-in

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install_prefix_test: $*" >&2; exit 1; }

prefix="$tmp/odd dir \$HOME \`touch ran_a_command\` 'q' \"d\" end"
"$cmake" -S "$source_dir" -B "$tmp/build" -DCMAKE_INSTALL_PREFIX="$prefix" -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF \
  -DDEMO_CAPTURE=OFF >"$tmp/configure.log" 2>&1 || fail "configure failed: $(tail -5 "$tmp/configure.log")"

# The installed layout, the launcher as configured and a stand-in for the show.
mkdir -p "$prefix/games" "$prefix/lib/games/nuvdemo" "$prefix/share/games/nuvdemo" "$tmp/elsewhere"
install -m 755 "$tmp/build/packaging/nuvdemo" "$prefix/games/nuvdemo"
printf '#!/bin/sh\npwd > "%s/part" && mv "%s/part" "%s/started_in"\n' "$tmp" "$tmp" "$tmp" \
  > "$prefix/lib/games/nuvdemo/nuvdemo"
chmod 755 "$prefix/lib/games/nuvdemo/nuvdemo"

started_where() {
  [ -f "$tmp/started_in" ] || fail "$1: the show was not started"
  [ "$(cat "$tmp/started_in")" = "$prefix/share/games/nuvdemo" ] ||
    fail "$1: the show started in $(cat "$tmp/started_in"), not in $prefix/share/games/nuvdemo"
  rm "$tmp/started_in"
}

(cd "$tmp/elsewhere" && "$prefix/games/nuvdemo") || fail "the launcher failed"
started_where "the launcher"

entry=$tmp/build/packaging/nuvdemo.desktop
if command -v desktop-file-validate >/dev/null; then
  complaints=$(desktop-file-validate "$entry" 2>&1) && [ -z "$complaints" ] || fail "desktop-file-validate: $complaints"
fi
if command -v gio >/dev/null; then
  (cd "$tmp/elsewhere" && gio launch "$entry") || fail "gio cannot start $(grep '^Exec=' "$entry")"
  deadline=$((SECONDS + patience))
  until [ -f "$tmp/started_in" ]; do
    [ $SECONDS -lt $deadline ] || fail "waited $patience s for the entry's show to start: $(grep '^Exec=' "$entry")"
    sleep 0.1
  done
  started_where "the desktop entry"
else
  echo "install_prefix_test: gio is not installed: the desktop entry was validated, not started"
fi
ran=$(find "$tmp" -name ran_a_command)
[ -z "$ran" ] || fail "a command in the prefix ran: $ran"
echo "install_prefix_test: launcher and desktop entry name $prefix whole"
