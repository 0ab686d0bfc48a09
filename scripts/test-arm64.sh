#!/usr/bin/env bash
# The arm64 build, proven under qemu-user beside the machine's own Release build (build/, made by
# scripts/build.sh: its nuvcapture, data set and installed_check):
#  - build-arm64/, cross-built with cmake/aarch64-linux-gnu.cmake;
#  - its unit tests through the emulator (tests that start the build's own programs or need
#    sound servers, compositors or browsers run on the machine's build only);
#  - its make_data's pictures, and its nuvcapture's raw video of 20 s, byte for byte the
#    machine's own (the music's MP3 is encoded and decoded by the system's libraries, whose
#    floating-point code is each processor's own: see tests/cross/capture_test.sh);
#  - its show on a private X server: the opening picture, and Escape ends it with status 0;
#  - the Debian package cross-built (scripts/package.sh deb --arch arm64), installed in an arm64
#    Debian 12 root where nuvcapture writes two seconds of MP4 (needs root, as apt does).
# Usage: scripts/test-arm64.sh [build | test] [--no-package]   (default: both)
# build: only the cross-builds (run-tests.sh makes them beside other tests, at low priority).
set -euo pipefail
cd "$(dirname "$0")/.."
steps=(build test) package=yes
for argument in "$@"; do
  case $argument in
    build | test) steps=("$argument") ;;
    --no-package) package=no ;;
    *) echo "test-arm64.sh: unknown argument '$argument' (build, test or --no-package)" >&2; exit 2 ;;
  esac
done
emulator="qemu-aarch64-static -L /"
# The quick tests (no server, browser, root or display) but those that start a program of the
# build, the test's own included (an arm64 program under qemu-user cannot start another without
# binfmt_misc), and the web build's, which runs in node whatever the build.
not_under_qemu='^(make_icon_test|web_data)$'
# Of the capture's tests, those that run in the test's own process.
capture_cases='capture_conversion.*:capture_scale.*:capture_arguments.good_values_are_taken_whole'
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "-- arm64: $name took $((SECONDS - start)) s"
}

bash scripts/install-deps.sh arm64
version=$(sed -n '1s/^nuvdemo (\([^)]*\)).*/\1/p' debian/changelog)
deb=dist/nuvdemo_${version}_arm64.deb
[ "${steps[*]}" = build ] || [ -x build/nuvcapture ] && [ -x build/tests/installed_check ] && [ -d build/tests/data ] ||
  { echo "test-arm64.sh: needs the machine's own Release build first (scripts/build.sh)" >&2; exit 2; }

build() {
  cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release -DDEMO_BENCH=OFF \
    >/dev/null
  local tests
  tests=$(cd build-arm64 && ctest -N -L quick -E "$not_under_qemu" | sed -n 's/^ *Test *#[0-9]*: //p')
  cmake --build build-arm64 -j"$(nproc)" --target nuvdemo nuvcapture make_data test_data capture_test $tests
}
# But the case that starts its test program again, for a process with no sound set up before it.
unit() {
  (cd build-arm64 && GTEST_FILTER=-sound_stream.before_sound_init_it_does_not_play_and_its_position_is_0 \
    ctest --output-on-failure -j"$(nproc)" -L quick -E "$not_under_qemu")
  (cd build-arm64/tests && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $emulator ./capture_test \
    --gtest_filter="$capture_cases" --gtest_brief=1)
}
same_pictures() {
  for n in 1 2 3 4; do cmp build/tests/data/nuv00$n.nuv build-arm64/tests/data/nuv00$n.nuv; done
  echo "make_data: the same pictures on both"
}
show() { bash tests/cross/show_test.sh "$emulator" build-arm64/nuvdemo build-arm64/tests/data build/tests/installed_check; }
capture() {
  bash tests/cross/capture_test.sh "$emulator" build-arm64/nuvcapture build/nuvcapture build/tests/data 20
}
package_build() { bash scripts/package.sh deb --arch arm64; }
package_test() { bash tests/cross/package_test.sh "$deb" build/tests/installed_check; }

if [ "${steps[0]}" = build ]; then
  step "cross-build" build
  [ $package = no ] || step "package build" package_build
fi
if [ "${steps[-1]}" = test ]; then
  [ -x build-arm64/tests/capture_test ] || step "cross-build" build
  step "unit tests under qemu" unit
  step "pictures" same_pictures
  step "show on Xvfb" show
  step "raw capture of 20 s" capture
  if [ $package = yes ]; then
    [ -f "$deb" ] || step "package build" package_build
    step "package installed in an arm64 root" package_test
  fi
fi
