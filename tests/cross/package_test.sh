#!/usr/bin/env bash
# A cross-built Debian package as a user of that architecture gets it: installed with apt in a
# fresh Debian 12 root of the architecture (scripts/debian-root.sh: qemu-user under proot), and
# nuvcapture there writing two seconds of MP4 from an empty folder with the installed data set,
# read back by the machine's own installed_check.
# Usage: package_test.sh DEB INSTALLED_CHECK
set -euo pipefail
deb=$(realpath "$1") check=$2
here=$(dirname "$0")
arch=$(dpkg-deb -f "$deb" Architecture)
root_script=$here/../../scripts/debian-root.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }
in_root() { bash "$root_script" --run "$arch" "$tmp/root" "$@"; }

# The root comes with the package's dependencies installed (made once, then cached): apt finds
# them there, as it would fetch them.
with=()
for dependency in $(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/,/ /g'); do with+=(--with "$dependency"); done
bash "$root_script" "${with[@]}" "$arch" "$tmp/root"
cp "$deb" "$tmp/root/tmp/"
in_root env DEBIAN_FRONTEND=noninteractive apt-get -qq install -y --no-install-recommends "/tmp/$(basename "$deb")" \
  > "$tmp/apt.log" 2>&1 || fail "apt-get install: $(tail -20 "$tmp/apt.log")"
[ "$(in_root dpkg-query -W -f='${Status} ${Architecture}' nuvdemo)" = "install ok installed $arch" ] ||
  fail "nuvdemo is not installed for $arch in the root"

mkdir "$tmp/root/tmp/empty"
in_root sh -c 'cd /tmp/empty && exec nuvcapture -o x.mp4 --seconds 2' 2> "$tmp/capture.log" ||
  fail "nuvcapture in the $arch root failed: $(cat "$tmp/capture.log")"
[ "$(ls -A "$tmp/root/tmp/empty")" = x.mp4 ] || fail "the capture left more than x.mp4: $(ls -A "$tmp/root/tmp/empty")"
"$check" video "$tmp/root/tmp/empty/x.mp4" 120 "$tmp/root/usr/share/games/nuvdemo/data/nuv001.nuv"
echo "package_test: $(basename "$deb") installed in a Debian 12 $arch root, where nuvcapture wrote 2 s of MP4"
