#!/usr/bin/env bash
# The Debian package as a user gets it: built by scripts/package.sh, installed with apt, the show
# started by its launcher from an unrelated folder on a private X server, two seconds captured
# with nuvcapture from an empty folder, then purged, leaving nothing of it behind.
# Usage: package_test.sh SOURCE_DIR INSTALLED_CHECK   (exit 77: skipped)
# With NUVDEMO_TEST_DEB naming a package that package.sh has just made from this checkout (as
# run-tests.sh does, beside its other builds), that package is tested rather than built again.
set -euo pipefail
source_dir=$1
check=$2
patience=120  # seconds to wait for anything awaited

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "package_test: skipped: installing the package system-wide needs root and apt"
  exit 77
fi
if dpkg-query -W -f='${Status}' nuvdemo 2>/dev/null | grep -q "ok installed"; then
  echo "package_test: skipped: a nuvdemo package is installed already; the test would replace it"
  exit 77
fi

tmp=$(mktemp -d)
installed=no xvfb_pid='' show_pid=''
finish() {
  [ -z "$show_pid" ] || kill "$show_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  [ "$installed" = no ] || apt-get -qq purge -y nuvdemo >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap finish EXIT
fail() { echo "package_test: $*" >&2; exit 1; }
# Polls a command once a tenth of a second until it succeeds, or fails the test.
await() {
  local what=$1 deadline=$((SECONDS + patience))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "waited $patience s for $what"
    sleep 0.1
  done
}

version=$(sed -n '1s/^nuvdemo (\([^)]*\)).*/\1/p' "$source_dir/debian/changelog")
deb=$source_dir/dist/nuvdemo_${version}_$(dpkg --print-architecture).deb
if [ -n "${NUVDEMO_TEST_DEB:-}" ]; then
  deb=$NUVDEMO_TEST_DEB
else
  bash "$source_dir/scripts/package.sh" deb
fi
[ -f "$deb" ] || fail "package.sh made no $deb"

installed=yes
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -qq install -y "$deb" >/dev/null
dpkg -L nuvdemo > "$tmp/files"
for path in /usr/games/nuvdemo /usr/lib/games/nuvdemo/nuvdemo /usr/bin/nuvcapture \
  /usr/share/games/nuvdemo/data/nuv000.nuv /usr/share/games/nuvdemo/data/nuv004.nuv \
  /usr/share/applications/nuvdemo.desktop /usr/share/metainfo/org.example.nuvdemo.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/nuvdemo.png /usr/share/man/man6/nuvdemo.6.gz \
  /usr/share/man/man1/nuvcapture.1.gz /usr/share/doc/nuvdemo/copyright; do
  grep -qx "$path" "$tmp/files" && [ -e "$path" ] || fail "the installed package lacks $path"
done
complaints=$(desktop-file-validate /usr/share/applications/nuvdemo.desktop 2>&1) && [ -z "$complaints" ] ||
  fail "desktop-file-validate: $complaints"
appstreamcli validate --no-net /usr/share/metainfo/org.example.nuvdemo.metainfo.xml

# The launcher, from a folder without data/, on a bare X server of the show's own size.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
await "Xvfb to name its display" test -s "$tmp/display"
display=:$(cat "$tmp/display")
mkdir "$tmp/elsewhere"
(cd "$tmp/elsewhere" && DISPLAY=$display SDL_AUDIODRIVER=dummy exec /usr/games/nuvdemo) > "$tmp/show.log" 2>&1 &
show_pid=$!
"$check" screen "$display" /usr/share/games/nuvdemo/data/nuv001.nuv || { cat "$tmp/show.log"; exit 1; }
DISPLAY=$display xdotool key Escape
await "the show to end after Escape" eval '! kill -0 $show_pid 2>/dev/null'
status=0
wait "$show_pid" || status=$?
show_pid=''
[ $status -eq 0 ] || fail "the show ended with status $status after Escape: $(cat "$tmp/show.log")"

# Two seconds captured from an empty folder, with the installed data set.
mkdir "$tmp/empty"
(cd "$tmp/empty" && nuvcapture -o x.mp4 --seconds 2) 2> "$tmp/capture.log" ||
  fail "nuvcapture failed: $(cat "$tmp/capture.log")"
"$check" video "$tmp/empty/x.mp4" 120 /usr/share/games/nuvdemo/data/nuv001.nuv
[ "$(ls -A "$tmp/empty")" = x.mp4 ] || fail "the capture left more than x.mp4: $(ls -A "$tmp/empty")"

apt-get -o DPkg::Lock::Timeout=900 -qq purge -y nuvdemo >/dev/null
installed=no
! dpkg-query -W -f='${Status}' nuvdemo 2>/dev/null | grep -q "ok installed" || fail "nuvdemo is still installed"
while read -r path; do
  if [ ! -d "$path" ] && [ -e "$path" ]; then fail "the purge left $path"; fi
  if [[ $path == */nuvdemo ]] && [ -d "$path" ]; then fail "the purge left the folder $path"; fi
done < "$tmp/files"
echo "package_test: built, installed, shown, captured and purged nuvdemo $version"
