#!/usr/bin/env bash
# The private apt sources list scripts/build-windows-deps.sh fetches the libraries' sources with,
# written from apt folders made here: one entry per mirror and suite however many of the machine's
# entries name it, as on a Debian 12 root that names its mirror both in sources.list (one-line, as
# debootstrap writes it) and in sources.list.d/debian.sources (deb822, with Signed-By), where two
# entries with different Signed-By made apt refuse the list. That root's list is then read by apt
# itself, which updates from the mirror where it answers.
# Usage: windows_sources_list_test.sh SOURCE_DIR
set -euo pipefail
script=$1/scripts/build-windows-deps.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "windows_sources_list_test: $*" >&2; exit 1; }

key=/usr/share/keyrings/debian-archive-keyring.gpg
# Each case: its name, then its files as NAME=CONTENT (NAME below the apt folder), then the list
# expected after "--".
check() {
  local name=$1 etc=$tmp/$1/apt
  shift
  mkdir -p "$etc/sources.list.d"
  while [ "$1" != -- ]; do
    printf '%s\n' "${1#*=}" >"$etc/${1%%=*}"
    shift
  done
  shift
  NUVDEMO_APT_ETC=$etc bash "$script" --sources-list >"$tmp/$name/list" 2>"$tmp/$name/errors" ||
    fail "$name: the list writer failed: $(cat "$tmp/$name/errors")"
  printf '%s\n' "$@" | diff -u - "$tmp/$name/list" >"$tmp/$name/diff" ||
    fail "$name: the list is not the one expected (- expected, + written):"$'\n'"$(cat "$tmp/$name/diff")"
}

check debootstrap_and_deb822 \
  "sources.list=deb http://deb.debian.org/debian bookworm main" \
  "sources.list.d/debian.sources=Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: $key

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: $key" -- \
  "deb-src [signed-by=$key] http://deb.debian.org/debian bookworm main" \
  "deb-src [signed-by=$key] http://deb.debian.org/debian bookworm-updates main" \
  "deb-src [signed-by=$key] http://deb.debian.org/debian-security bookworm-security main"

check components_options_and_others \
  "sources.list=# deb http://old.example/debian bookworm main
deb [ arch=amd64 signed-by=/k.gpg ] http://deb.debian.org/debian/ bookworm main contrib
deb-src http://deb.debian.org/debian bookworm non-free  # as Debian's own
deb http://deb.debian.org/debian bullseye main" \
  "sources.list.d/backports.list=deb [trusted=yes] http://mirror.example/debian bookworm-backports main" \
  "sources.list.d/debian.sources=# the mirror again
types: deb deb-src
uris: http://deb.debian.org/debian
suites: bookworm
components: main non-free-firmware

Types: deb
Enabled: no
URIs: http://disabled.example/debian
Suites: bookworm
Components: main" -- \
  "deb-src [signed-by=/k.gpg] http://deb.debian.org/debian bookworm main contrib non-free non-free-firmware" \
  "deb-src http://mirror.example/debian bookworm-backports main"

# apt reads the first root's list (its mirror is Debian's own, as debootstrap writes it), and updates
# from it where the mirror answers.
apt=$tmp/apt-run
mkdir -p "$apt/lists/partial" "$apt/cache" "$apt/archives/partial"
options=(-o Dir::Etc::SourceList="$tmp/debootstrap_and_deb822/list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Dir::Cache::Archives="$apt/archives"
  -o Debug::NoLocking=1)
[ "$(id -u)" -ne 0 ] || options+=(-o APT::Sandbox::User=root)
apt-get "${options[@]}" -q update >"$apt/log" 2>&1 || fail "apt-get update refused the list: $(grep '^E:' "$apt/log")"
! grep -q '^E:' "$apt/log" || fail "apt-get update: $(grep '^E:' "$apt/log")"
if compgen -G "$apt/lists/*_Sources*" >/dev/null; then
  echo "windows_sources_list_test: apt updated from the list"
else
  echo "windows_sources_list_test: apt read the list; the mirror did not answer: $(grep -m1 '^W:' "$apt/log")"
fi
