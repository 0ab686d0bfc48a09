#!/usr/bin/env bash
# Installs the Debian packages of the sets asked for, when any is missing:
#   scripts/install-deps.sh [show] [capture] [quick] [web] [tests] [package] [windows] [arm64] [all]
#   [fresh-root] [debian-check]
# (default: all)
# show: building and playing the show; capture: nuvcapture; quick: GoogleTest and libpng (the
# icon's test reads the icons back with it), for the tests labelled quick (no server, browser,
# root or display); web: the web build; tests: the test and benchmark tools (and, from
# package-lock.json, the npm modules that drive the web tests' browsers); package: the Debian
# packaging tools; windows: cross-building the Windows build and its libraries from Debian's
# sources, and running it under Wine; fresh-root (not in all): what fresh-root-check.sh needs to
# make a Debian root; debian-check (not in all): what package-check.sh needs to build the source
# package in a clean root and test what it makes (sbuild, mmdebstrap, autopkgtest, piuparts,
# reprotest and what its variations run on, uidmap for unshare's id maps); arm64: cross-building
# for arm64 and running it under qemu-user (the architecture added to dpkg's, the libraries as
# :arm64 packages beside the machine's own) and an arm64 root (debootstrap, with proot to run
# it). Node.js and npm are Debian's own (npm is a package of its own there); a node from
# elsewhere that provides npm counts as installed.
set -euo pipefail

show=(g++ cmake make pkg-config libsdl1.2-compat-dev libsndfile1-dev libsamplerate0-dev libmpg123-dev zlib1g-dev
      libwayland-dev libpipewire-0.3-dev)
capture=(libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
quick=(libgtest-dev libpng-dev)
web=(emscripten nodejs)
tests=(libgtest-dev libbenchmark-dev libpng-dev libx11-dev xvfb xdotool x11-apps x11-utils openbox clang libclang-rt-dev valgrind
       chromium firefox-esr pulseaudio pulseaudio-utils libpulse-dev weston pipewire pipewire-pulse wireplumber
       dbus-daemon nodejs npm melt ffmpeg libglib2.0-bin)
package=(debhelper lintian desktop-file-utils appstream)
windows=(g++-mingw-w64-x86-64-posix nasm cmake make pkg-config xz-utils patch zip wine wine64)
fresh_root=(debootstrap)
debian_check=(sbuild mmdebstrap autopkgtest piuparts reprotest uidmap diffoscope-minimal faketime disorderfs)
arm64_libs=(libsdl1.2-compat-dev libsndfile1-dev libsamplerate0-dev libmpg123-dev zlib1g-dev libwayland-dev
            libpipewire-0.3-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libgtest-dev libpulse-dev
            libpng-dev)
arm64=(crossbuild-essential-arm64 qemu-user-static debootstrap proot "${arm64_libs[@]/%/:arm64}")

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(all)
wanted=()
foreign=()  # an architecture to add to dpkg's
npm_modules=no
lean=(--no-install-recommends)  # the show and the capture need nothing their packages only recommend
for set in "${sets[@]}"; do
  case $set in
    show) wanted+=("${show[@]}") ;;
    capture) wanted+=("${capture[@]}") ;;
    quick) wanted+=("${quick[@]}") ;;
    web) wanted+=("${web[@]}"); lean=() ;;
    tests) wanted+=("${tests[@]}"); lean=(); npm_modules=yes ;;
    package) wanted+=("${package[@]}"); lean=() ;;
    windows) wanted+=("${windows[@]}") ;;
    fresh-root) wanted+=("${fresh_root[@]}") ;;
    debian-check) wanted+=("${debian_check[@]}") ;;
    arm64) wanted+=("${arm64[@]}"); foreign=(arm64) ;;
    all) wanted+=("${show[@]}" "${capture[@]}" "${web[@]}" "${tests[@]}" "${package[@]}" "${windows[@]}" "${arm64[@]}")
         lean=(); npm_modules=yes; foreign=(arm64) ;;
    *) echo "install-deps.sh: unknown set '$set' (show, capture, quick, web, tests, package, windows, arm64, all," \
         "fresh-root or debian-check)" >&2
       exit 2 ;;
  esac
done

for arch in "${foreign[@]}"; do  # its :arch packages are known to apt once it is added
  dpkg --print-foreign-architectures | grep -qx "$arch" || $([ "$(id -u)" -eq 0 ] || echo sudo) dpkg --add-architecture "$arch"
done

# What is installed, and what installed packages provide (NodeSource's nodejs provides npm, and
# conflicts with Debian's: asking apt for it there would fail).
present=" $(dpkg-query -W -f='${db:Status-Abbrev}|${Package} ${Package}:${Architecture} ${Provides}\n' 2>/dev/null |
  sed -n 's/^ii *|//p' | sed 's/ *([^)]*)//g; s/,/ /g' | tr '\n' ' ') "
missing=()
for p in "${wanted[@]}"; do
  [[ $present == *" $p "* ]] || missing+=("$p")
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
