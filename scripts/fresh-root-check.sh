#!/usr/bin/env bash
# Proves the README's commands on a fresh Debian 12: makes a minimal bookworm root (debootstrap
# minbase, plus git and the certificate authorities), clones this checkout's HEAD into it and runs,
# in turn, the show's set-up up to where it needs a display, the quick development loop (its
# tests on the show's, the capture's and GoogleTest's packages alone), package.sh (all of it) and
# run-tests.sh, printing each step's time, packages installed and size of /usr.
# Usage: sudo scripts/fresh-root-check.sh [--quick] [ROOT]   (default /var/tmp/nuvdemo-fresh-root;
# ROOT must not exist, or be a root this script left; --quick stops after the quick loop).
# Long (an hour or more): run it at low priority.
# Not part of the CI: it needs root, a network to Debian's archive and npm's registry, and time.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD
quick_only=no
if [ "${1:-}" = --quick ]; then quick_only=yes; shift; fi
root=${1:-/var/tmp/nuvdemo-fresh-root}
[ "$(id -u)" -eq 0 ] || { echo "fresh-root-check.sh: must run as root (debootstrap, chroot)" >&2; exit 2; }
case $root in /*) ;; *) echo "fresh-root-check.sh: ROOT '$root' must be an absolute path" >&2; exit 2 ;; esac
[ "$root" != / ] || { echo "fresh-root-check.sh: ROOT must not be /" >&2; exit 2; }
# Debian packages downloaded once, kept outside the root so that a second run need not fetch them.
source scripts/cache-folder.sh
cache=${NUVDEMO_FRESH_ROOT_CACHE:-$nuvdemo_cache/fresh-root}
bash scripts/install-deps.sh fresh-root

mounted() { grep -q " $root/" /proc/mounts; }
unmount_all() {
  local m
  for m in $(awk -v r="$root/" 'index($2, r) == 1 {print $2}' /proc/mounts | sort -r); do
    umount -l "$m" || true
  done
}
trap unmount_all EXIT
if [ -e "$root" ]; then
  unmount_all
  mounted && { echo "fresh-root-check.sh: something is still mounted below $root" >&2; exit 1; }
  [ -f "$root/etc/debian_version" ] || { echo "fresh-root-check.sh: $root exists and is no Debian root" >&2; exit 2; }
  rm -rf --one-file-system "$root"
fi

# The host's Debian mirror (the first one its apt sources name), so that the root fetches from
# where a machine of this kind does.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
  grep -oE '(https?|file)://[^ ]*/debian/?( |$)' | sed -n '1{s/ //;p}' || true)
mirror=${mirror:-http://deb.debian.org/debian}

usr_mb() { du -sm --one-file-system "$root/usr" | cut -f1; }
packages() { chroot "$root" dpkg-query -W -f='${db:Status-Abbrev}\n' | grep -c '^ii'; }
report() {  # step, seconds, packages before, size before
  printf '== %s: %d s, %d packages installed (%d in all), /usr %d MB (+%d MB), load %s\n' \
    "$1" "$2" "$(($(packages) - $3))" "$(packages)" "$(usr_mb)" "$(($(usr_mb) - $4))" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
}

echo "== debootstrap bookworm from $mirror into $root"
mkdir -p "$cache/debootstrap" "$cache/apt"
start=$SECONDS
debootstrap --variant=minbase --include=git,ca-certificates --cache-dir="$cache/debootstrap" \
  bookworm "$root" "$mirror" >/dev/null
report "minimal root with git" $((SECONDS - start)) 0 0

# What a fresh machine of this kind has besides: the host's apt sources, and the certificate
# authorities its owner added locally (a registry reached through one is trusted only with it).
rm -f "$root/etc/apt/sources.list"  # debootstrap's own, in place of the host's
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && cp "$f" "$root$f"
done
cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
chroot "$root" update-ca-certificates >/dev/null

mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
mount -t tmpfs tmpfs "$root/run"
mount --bind "$cache/apt" "$root/var/cache/apt/archives"
git clone -q --no-local "$checkout" "$root/root/nuvdemo"

# Each step as a new user's shell: a clean environment, in the clone.
in_root() {
  chroot "$root" env -i HOME=/root TERM=dumb LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -o pipefail -c "cd /root/nuvdemo && $1"
}
step() {  # name, command
  local before size start status=0
  before=$(packages) size=$(usr_mb) start=$SECONDS
  echo "== $1: $2"
  in_root "$2" || status=$?
  report "$1 (exit $status)" $((SECONDS - start)) "$before" "$size"
  return "$status"
}

# The show's command ends by starting the show, which finds no display here: its message says
# that it got that far.
show_log=$root/root/run-show.log
step "show set-up" "bash scripts/run-show.sh > /root/run-show.log 2>&1" || true
grep -q 'Unable to init SDL' "$show_log" ||
  { cat "$show_log"; echo "fresh-root-check.sh: the show's set-up did not reach the display" >&2; exit 1; }
echo "   the show started and stopped at the display: $(grep 'Unable to init SDL' "$show_log")"
# The README's quick loop before the other sets are installed: as the README has it, without
# FFmpeg and capture off; then with the capture's packages and capture on.
quick_loop() {  # the install sets, the capture's setting
  echo "bash scripts/install-deps.sh $1 && cmake -S . -B build-quick -DCMAKE_BUILD_TYPE=Release" \
    "-DDEMO_CAPTURE=$2 -DDEMO_BENCH=OFF >/dev/null && cmake --build build-quick -j\$(nproc) >/dev/null &&" \
    "ctest --test-dir build-quick -L quick -j4 | tail -n 3"
}
step "quick loop, capture off" "$(quick_loop "show quick" OFF)"
step "quick loop, capture on" "$(quick_loop "show capture quick" ON)"
[ $quick_only = no ] || { echo "== fresh-root-check.sh: the show's set-up and the quick loop passed"; exit 0; }
step "package.sh" "bash scripts/package.sh"
ls -l "$root/root/nuvdemo/dist"
step "run-tests.sh" "bash scripts/run-tests.sh"
echo "== fresh-root-check.sh: every command passed"
