#!/usr/bin/env bash
# Installs the Debian packages of the sets asked for, when any is missing:
#   scripts/install-deps.sh [show] [capture] [web] [tests] [package] [all]   (default: all)
# show: building and playing the show; capture: nuvcapture; web: the web build; tests: the
# test and benchmark tools (and, from package-lock.json, the npm modules that drive the web
# tests' browsers); package: the Debian packaging tools.
set -euo pipefail

show=(g++ cmake make pkg-config libsdl1.2-compat-dev libsndfile1-dev libsamplerate0-dev libmpg123-dev zlib1g-dev
      libwayland-dev libpipewire-0.3-dev)
capture=(libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
web=(emscripten nodejs)
tests=(libgtest-dev libbenchmark-dev libpng-dev xvfb xdotool x11-apps openbox clang libclang-rt-dev valgrind
       chromium firefox-esr pulseaudio pulseaudio-utils libpulse-dev weston pipewire pipewire-pulse wireplumber
       dbus-daemon melt ffmpeg libglib2.0-bin)
package=(debhelper lintian desktop-file-utils appstream)

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(all)
wanted=()
npm_modules=no
lean=(--no-install-recommends)  # the show and the capture need nothing their packages only recommend
for set in "${sets[@]}"; do
  case $set in
    show) wanted+=("${show[@]}") ;;
    capture) wanted+=("${capture[@]}") ;;
    web) wanted+=("${web[@]}"); lean=() ;;
    tests) wanted+=("${tests[@]}"); lean=(); npm_modules=yes ;;
    package) wanted+=("${package[@]}"); lean=() ;;
    all) wanted+=("${show[@]}" "${capture[@]}" "${web[@]}" "${tests[@]}" "${package[@]}"); lean=(); npm_modules=yes ;;
    *) echo "install-deps.sh: unknown set '$set' (show, capture, web, tests, package or all)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  # Another install may hold dpkg's lock for a while: wait for it rather than fail.
  apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -qq)
  "${apt[@]}" update
  "${apt[@]}" install -y "${lean[@]}" "${missing[@]}" >/dev/null
fi
[ $npm_modules = no ] || bash "$(dirname "$0")/install-npm.sh"
