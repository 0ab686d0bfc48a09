#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: on the Release build (with the whole show
# under valgrind, and the web build in headless browsers) and under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzz targets for a minute, then the Windows build under
# Wine. Prints how long each stage took.
# Each next build compiles, at low priority, while the tests before it run: most of a test's time
# is spent waiting on a server, an X display or the music, and the cores would sit idle.
# Every test runs in at least one build. In one build only: the whole-show screen tests and the
# heard-position measurements on the Release build (the sanitizer build runs the same show code
# in its start-up, bad-data and sound tests), the sound-server faults on the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "== stage '$name' took $((SECONDS - start)) s (load: $(cut -d' ' -f1-3 /proc/loadavg))"
}
jobs=4  # tests mostly wait: twice the cores keeps both busy
release_only='e2e\.whole_show|wayland\.show_plays_full_screen|heard_position_test'
sanitizer_only='sound_server\.|stopped_server/leaving'  # the cases of sound_server_test
windows_only='^windows(_capture)?\.|^windows_release_'  # the cases of windows_test and windows_capture_test, and the release's tests: after the Windows build
sanitizer_build() { bash scripts/build.sh asan -DDEMO_SANITIZE=ON -DDEMO_BENCH=OFF; }
fuzz_build() { CXX=clang++ bash scripts/build.sh fuzz -DDEMO_FUZZ=ON -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF; }

# Runs a build in the background at low priority, in a process group of its own (ended with the
# script), its output in a log; background_wait prints the log and fails if the build did.
background_pid='' background_log=''
trap '[ -z "$background_pid" ] || kill -- "-$background_pid" 2>/dev/null || true' EXIT
background() {
  background_log=$(mktemp)
  setsid -w nice -n 19 bash -c "$(declare -f "$@"); $1" >"$background_log" 2>&1 &
  background_pid=$!
}
background_wait() {
  local status=0
  wait "$background_pid" || status=$?
  background_pid=''
  cat "$background_log"
  rm -f "$background_log"
  return "$status"
}

# The Debian package (for the package test, which installs it) builds beside the Release build,
# where the web build leaves a core idle, rather than inside the tests, where it held up the
# whole stage; its quick tests run while it builds. It needs root and apt, as the test does.
package_deb=''
package_build() { bash scripts/package.sh source deb; }
release_build() {
  local status=0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    package_deb=$PWD/dist/nuvdemo_$(sed -n '1s/^nuvdemo (\([^)]*\)).*/\1/p' debian/changelog)_$(dpkg --print-architecture).deb
    background package_build
  fi
  { bash scripts/build.sh && bash scripts/build-web.sh; } || status=$?
  [ -z "$background_pid" ] || background_wait || status=$?
  return "$status"
}
release_tests() {
  background sanitizer_build
  (cd build && NUVDEMO_TEST_DEB=$package_deb ctest --output-on-failure -j"$jobs" -E "$sanitizer_only|$windows_only")
  background_wait
}
# The arm64 build (scripts/test-arm64.sh): cross-built after the fuzz build, beside the sanitizer
# tests, and proven under qemu-user last. Its package, installed in an arm64 root, needs root and
# apt, as the package test does.
arm64_options() { [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null || echo --no-package; }
fuzz_and_arm64_builds() { fuzz_build && bash scripts/test-arm64.sh build $(arm64_options); }
sanitizer_tests() {
  background fuzz_and_arm64_builds fuzz_build arm64_options
  (cd build-asan && ctest --output-on-failure -j"$jobs" -E "$release_only")
  background_wait
}
stage install bash scripts/install-deps.sh
stage "Release build and web build" release_build
stage "Release tests, sanitizer build beside them" release_tests
# The source package and the .deb as Debian's tools take them (scripts/package-check.sh: lintian,
# sbuild, autopkgtest, piuparts, reprotest), their roots cached outside the clone; skipped (77) where
# no user namespace can be made, as in fresh-root-check.sh's chroot.
package_checks() { bash scripts/package-check.sh --built || [ $? -eq 77 ]; }
[ -z "$package_deb" ] || stage "Debian package checks" package_checks
stage "sanitizer tests, fuzz build beside them" sanitizer_tests
stage fuzzing bash scripts/fuzz.sh 60
stage "arm64 tests under qemu" bash scripts/test-arm64.sh test $(arm64_options)
# The Windows build and its release zip: its libraries come from the cache outside the clone (built there from
# Debian's sources the first time, which takes a while), then the show under Wine.
# The rebuild of the release from its source offer (the ten libraries cold, then the programs: minutes
# of CPU) runs at low priority beside the Wine tests, which mostly wait.
rebuild_test() { cd build && ctest --output-on-failure -L rebuild; }
windows_tests() {
  bash scripts/package.sh windows
  background rebuild_test
  (cd build && ctest --output-on-failure -j"$jobs" -R "$windows_only" -LE rebuild)
  background_wait
}
stage "Windows build and its tests under Wine" windows_tests
