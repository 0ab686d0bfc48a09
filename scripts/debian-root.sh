#!/usr/bin/env bash
# A fresh Debian 12 root of another architecture, whose programs run through qemu-user under
# proot (nothing registered with the kernel's binfmt_misc):
#   scripts/debian-root.sh [--with PKG...] ARCH DIR   DIR (which must not exist) made a fresh root,
#                                                    with those packages installed
#   scripts/debian-root.sh --run ARCH DIR CMD..       CMD run in it, as root, with the machine's network
# The pristine root (debootstrap minbase, both stages), and the root with each list of packages,
# are made once and kept packed in the cache (scripts/cache-folder.sh), beside the
# packages apt fetches into the roots: installing under the emulator takes minutes a package.
# Runs that share the cache make its roots one at a time; a command run in a root fetches into
# that root's own apt cache, so that two of them never meet on the shared one's lock.
set -euo pipefail
source "$(dirname "$0")/cache-folder.sh"
cache=$nuvdemo_cache
mirror=http://deb.debian.org/debian

run=no with=()
[ "${1:-}" != --run ] || { run=yes; shift; }
while [ "${1:-}" = --with ] && [ $# -ge 2 ]; do with+=("$2"); shift 2; done
[ $# -ge 2 ] || { echo "usage: debian-root.sh [--run] [--with PKG]... ARCH DIR [CMD...]" >&2; exit 2; }
arch=$1 dir=$2
shift 2
cpu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null) ||
  { echo "debian-root.sh: unknown architecture '$arch'" >&2; exit 2; }
archives=$cache/bookworm-$arch-archives
# As root, in a mount namespace of its own, with its /proc, /sys and /dev private to it:
# debootstrap's second stage unmounts the root's /proc, /sys, /dev/pts and /dev/shm as it ends,
# and under proot those are the machine's own.
private=()
if [ "$(id -u)" -eq 0 ]; then
  private=(unshare --mount --propagation unchanged
           sh -c 'for m in /proc /sys /dev; do mount --make-rprivate "$m" || exit 1; done; exec "$@"' sh)
fi
emulated() { "${private[@]}" proot -q "qemu-$cpu-static" -w / -b /dev -b /proc -b /sys -b /etc/resolv.conf "$@"; }
if [ $run = yes ]; then
  emulated -r "$dir" "$@"
  exit
fi

[ ! -e "$dir" ] || { echo "debian-root.sh: $dir exists" >&2; exit 2; }
mkdir -p "$archives/partial"

# Debian 12 with its updates, signed by the archive's keyring (apt-key cannot read the .asc keys
# under the emulator); apt's download methods stay root, as dropping to _apt they cannot start
# the programs they run under proot.
configure_apt() {
  local keyring='[signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]'
  printf 'deb %s %s bookworm main\ndeb %s %s bookworm-updates main\ndeb %s %s-security bookworm-security main\n' \
    "$keyring" "$mirror" "$keyring" "$mirror" "$keyring" "$mirror" > "$1/etc/apt/sources.list"
  echo 'APT::Sandbox::User "root";' > "$1/etc/apt/apt.conf.d/50sandbox-under-proot"
}

# Makes the packed root $1 (a debootstrap root, or, given packages, the packed root $2 with them
# installed), complete or not at all.
make_packed() {
  local packed=$1 base=${2:-} made
  made=$(mktemp -d "$packed.XXXXXX")
  if [ -z "$base" ]; then
    debootstrap --foreign --arch "$arch" --variant=minbase bookworm "$made/root" "$mirror" >/dev/null &&
      DEBOOTSTRAP_DIR=/debootstrap emulated -r "$made/root" /debootstrap/debootstrap --second-stage >/dev/null
  else
    mkdir "$made/root" && tar --numeric-owner -C "$made/root" -xf "$base" && configure_apt "$made/root" &&
      emulated -r "$made/root" -b "$archives:/var/cache/apt/archives" apt-get -qq update &&
      emulated -r "$made/root" -b "$archives:/var/cache/apt/archives" env DEBIAN_FRONTEND=noninteractive \
        apt-get -qq install -y --no-install-recommends "${with[@]}" >/dev/null
  fi || { rm -rf "$made"; return 1; }
  tar --numeric-owner -C "$made/root" -cf "$made/packed.tar" . && mv "$made/packed.tar" "$packed"
  rm -rf "$made"
}

exec 9>"$cache/.debian-root-$arch.lock"
flock 9
packed=$cache/bookworm-$arch.tar
[ -f "$packed" ] || make_packed "$packed"
if [ ${#with[@]} -gt 0 ]; then
  base=$packed
  packed=$cache/bookworm-$arch-$(printf '%s\n' "${with[@]}" | sort -u | sha1sum | cut -c1-12).tar
  [ -f "$packed" ] || make_packed "$packed" "$base"
fi
flock -u 9
mkdir -p "$dir"
tar --numeric-owner -C "$dir" -xf "$packed"
configure_apt "$dir"
