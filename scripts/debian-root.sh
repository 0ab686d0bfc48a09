#!/usr/bin/env bash
# A fresh Debian 12 root of another architecture, whose programs run through qemu-user under
# proot (nothing registered with the kernel's binfmt_misc):
#   scripts/debian-root.sh ARCH DIR              DIR (which must not exist) made a fresh root
#   scripts/debian-root.sh --run ARCH DIR CMD..  CMD run in it, as root, with the machine's network
# The pristine root (debootstrap minbase, both stages) is made once and kept packed in the cache,
# /var/cache/nuvdemo or NUVDEMO_CACHE, beside the packages apt fetches into the roots.
set -euo pipefail
cache=${NUVDEMO_CACHE:-/var/cache/nuvdemo}
mirror=http://deb.debian.org/debian

run=no
[ "${1:-}" != --run ] || { run=yes; shift; }
[ $# -ge 2 ] || { echo "usage: debian-root.sh [--run] ARCH DIR [CMD...]" >&2; exit 2; }
arch=$1 dir=$2
shift 2
cpu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null) ||
  { echo "debian-root.sh: unknown architecture '$arch'" >&2; exit 2; }
archives=$cache/bookworm-$arch-archives
emulated() { proot -q "qemu-$cpu-static" -w / -b /dev -b /proc -b /sys -b /etc/resolv.conf "$@"; }
if [ $run = yes ]; then
  emulated -r "$dir" -b "$archives:/var/cache/apt/archives" "$@"
  exit
fi

[ ! -e "$dir" ] || { echo "debian-root.sh: $dir exists" >&2; exit 2; }
packed=$cache/bookworm-$arch.tar
mkdir -p "$archives/partial"
if [ ! -f "$packed" ]; then
  made=$(mktemp -d "$cache/bookworm-$arch.XXXXXX")
  trap 'rm -rf "$made"' EXIT
  debootstrap --foreign --arch "$arch" --variant=minbase bookworm "$made/root" "$mirror" >/dev/null
  DEBOOTSTRAP_DIR=/debootstrap emulated -r "$made/root" /debootstrap/debootstrap --second-stage >/dev/null
  tar --numeric-owner -C "$made/root" -cf "$made/packed.tar" .
  mv "$made/packed.tar" "$packed"  # complete, or not there at all
fi
mkdir -p "$dir"
tar --numeric-owner -C "$dir" -xf "$packed"
# Debian 12 with its updates, signed by the archive's keyring (apt-key cannot read the .asc keys
# under the emulator); apt's download methods stay root, as dropping to _apt they cannot start
# the programs they run under proot.
keyring='[signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]'
printf 'deb %s %s bookworm main\ndeb %s %s bookworm-updates main\ndeb %s %s-security bookworm-security main\n' \
  "$keyring" "$mirror" "$keyring" "$mirror" "$keyring" "$mirror" > "$dir/etc/apt/sources.list"
echo 'APT::Sandbox::User "root";' > "$dir/etc/apt/apt.conf.d/50sandbox-under-proot"
