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
# Usage: scripts/test-arm64.sh [--no-package]
set -euo pipefail
cd "$(dirname "$0")/.."
package=yes
[ "${1:-}" != --no-package ] || package=no
emulator="qemu-aarch64-static -L /"
# The quick tests (no server, browser, root or display) but those that start the build's own
# programs (an arm64 program under qemu-user cannot start another without binfmt_misc) and the
# web build's, which runs in node whatever the build.
not_under_qemu='^(make_icon_test|web_data)$'
# Of the capture's tests, those that run in the test's own process.
capture_cases='capture_conversion.*:capture_scale.*:capture_arguments.*'
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "-- arm64: $name took $((SECONDS - start)) s"
}

bash scripts/install-deps.sh arm64
[ -x build/nuvcapture ] && [ -x build/tests/installed_check ] && [ -d build/tests/data ] ||
  { echo "test-arm64.sh: needs the machine's own Release build first (scripts/build.sh)" >&2; exit 2; }

build() {
  cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release -DDEMO_BENCH=OFF \
    >/dev/null
  local tests
  tests=$(cd build-arm64 && ctest -N -L quick -E "$not_under_qemu" | sed -n 's/^ *Test *#[0-9]*: //p')
  cmake --build build-arm64 -j"$(nproc)" --target nuvdemo nuvcapture make_data test_data capture_test $tests
}
# Death tests fork without starting the test again: an arm64 program under qemu-user cannot exec
# another without binfmt_misc.
unit() {
  (cd build-arm64 && GTEST_DEATH_TEST_STYLE=fast ctest --output-on-failure -j"$(nproc)" -L quick -E "$not_under_qemu")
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
deb() {
  bash scripts/package.sh deb --arch arm64
  local version
  version=$(sed -n '1s/^nuvdemo (\([^)]*\)).*/\1/p' debian/changelog)
  bash tests/cross/package_test.sh "dist/nuvdemo_${version}_arm64.deb" build/tests/installed_check
}
step "cross-build" build
step "unit tests under qemu" unit
step "pictures" same_pictures
step "show on Xvfb" show
step "raw capture of 20 s" capture
[ $package = no ] || step "package, built and installed in an arm64 root" deb
