#!/usr/bin/env bash
# Installs the Debian packages the show, its tools and its tests need, when any is missing.
set -euo pipefail
packages=(g++ cmake make pkg-config libsdl1.2-compat-dev libsndfile1-dev libsamplerate0-dev libmpg123-dev
          libgtest-dev libbenchmark-dev xvfb xdotool x11-apps openbox clang libclang-rt-dev valgrind
          emscripten chromium pulseaudio pulseaudio-utils libpulse-dev
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
