#!/usr/bin/env bash
# Measures the show against the music heard, on each sound server in turn (PulseAudio; PipeWire
# through its PulseAudio protocol with SDL, and through the sound layer's own PipeWire output), each a private instance
# with a null sink started and stopped by sync_check: the sound layer's position, and with
# --show the whole show's first present of each scene on a private X server (--show --wayland: on
# weston, a Wayland compositor, inside one). With --show on X, the Windows build's show
# (build-windows/nuvdemo.exe, where scripts/build-windows.sh has made it) is measured too, under
# Wine on PulseAudio.
# Usage: bench/sync_check.sh [--show [--wayland]] [build dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
show=()
if [ "${1:-}" = --show ]; then
    show=(--show)
    shift
    if [ "${1:-}" = --wayland ]; then
        show+=(--wayland)
        shift
    fi
fi
build=${1:-build}
tool="$build/bench/sync_check"
[ -x "$tool" ] || { echo "sync_check: $tool is not built (scripts/build.sh builds it)" >&2; exit 2; }
trap 'exit 130' INT
trap 'exit 143' TERM

status=0
for server in pulseaudio pipewire_pulse pipewire; do
    echo "== $server"
    "$tool" --server "$server" "${show[@]}" ${2:+--seconds "$2"} "$build/tests" || status=$?
done
if [ "${show[*]}" = --show ] && [ -f build-windows/nuvdemo.exe ] && command -v wine >/dev/null; then
    echo "== wine"
    "$tool" --wine build-windows/nuvdemo.exe ${2:+--seconds "$2"} "$build/tests" || status=$?
fi
exit $status
