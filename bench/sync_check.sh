#!/usr/bin/env bash
# Measures the music clock against the music heard: starts a private PulseAudio server with a
# null sink, runs sync_check on it (the show's music through the show's sound layer, the sink's
# monitor recorded), and stops the server. Usage: bench/sync_check.sh [build dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/bench/sync_check"
[ -x "$tool" ] || { echo "sync_check: $tool is not built (scripts/build.sh builds it)" >&2; exit 2; }
command -v pulseaudio >/dev/null || { echo "sync_check: pulseaudio is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/sync-check-XXXXXX")
server_pid=""
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Everything of the server stays in the private directory, also when run as root.
XDG_RUNTIME_DIR=$dir PULSE_RUNTIME_PATH=$dir PULSE_STATE_PATH=$dir HOME=$dir \
    pulseaudio -n --system=no --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-target=stderr --log-level=error \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
    -L "module-null-sink sink_name=show rate=44100 format=s16le channels=2" 2>"$dir/pulseaudio.log" &
server_pid=$!
for _ in $(seq 600); do
    [ -S "$dir/native" ] && break
    kill -0 "$server_pid" 2>/dev/null || { echo "sync_check: pulseaudio ended:" >&2; cat "$dir/pulseaudio.log" >&2; exit 1; }
    sleep 0.1
done
[ -S "$dir/native" ] || { echo "sync_check: pulseaudio did not open its socket within a minute" >&2; exit 1; }

PULSE_SERVER="unix:$dir/native" SDL_AUDIODRIVER=pulseaudio "$tool" "$build/tests" ${2:+"$2"}
