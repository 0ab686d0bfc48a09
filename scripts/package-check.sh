#!/usr/bin/env bash
# The package as a distribution takes it, proven with Debian's own tools on the source package
# and the .deb that scripts/package.sh makes (dist/):
#   lintian      lintian --pedantic on the source and the binary package: nothing but overrides
#   sbuild       the .dsc built by sbuild (unshare mode) in a minimal Debian 12 root, with its
#                Build-Depends only and its tests, then again with DEB_BUILD_OPTIONS=nocheck and
#                the nocheck profile, which builds no test
#   autopkgtest  debian/tests/ run by autopkgtest against the .deb in a fresh Debian 12 root
#   piuparts     the .deb installed, removed and purged in a clean root: nothing left, no error;
#                with --upgrade-from OLD.deb, also OLD installed with apt and upgraded to it
#   reprotest    the source package built twice with reprotest's variations: the same .deb files
# Usage: scripts/package-check.sh [--built] [--upgrade-from OLD.deb] [STEP...]   (default: every
# step, in that order; --built: take dist/'s files as they are, rather than running package.sh
# source deb first).
# Exit 77: skipped, as the machine makes no user namespace (in a chroot, the kernel refuses one).
# Needs root: piuparts chroots, and unshare maps root's ids. The roots (mmdebstrap) and the
# packages apt fetches into them are kept in the cache (scripts/cache-folder.sh), made again when
# a week old; the logs go to build-release/check/.
set -euo pipefail
cd "$(dirname "$0")/.."
all_steps=(lintian sbuild autopkgtest piuparts reprotest)
built=no steps=() old_deb=''
while [ $# -gt 0 ]; do
  case $1 in
    --built) built=yes ;;
    --upgrade-from)
      [ $# -ge 2 ] && [ -f "$2" ] || { echo "package-check.sh: --upgrade-from needs a .deb file" >&2; exit 2; }
      old_deb=$(realpath "$2")
      shift ;;
    lintian | sbuild | autopkgtest | piuparts | reprotest) steps+=("$1") ;;
    *) echo "package-check.sh: unknown step '$1' (${all_steps[*]}, --built or --upgrade-from)" >&2; exit 2 ;;
  esac
  shift
done
[ ${#steps[@]} -gt 0 ] || steps=("${all_steps[@]}")
[ "$(id -u)" -eq 0 ] || { echo "package-check.sh: must run as root (piuparts' chroot, unshare's id maps)" >&2; exit 2; }
if ! refusal=$(unshare --user --map-root-user true 2>&1); then
  echo "package-check.sh: skipped: no user namespace here ($refusal), which mmdebstrap's, sbuild's and" \
    "autopkgtest's unshare modes need"
  exit 77
fi

source scripts/cache-folder.sh
cache=$nuvdemo_cache
mirror=http://deb.debian.org/debian
sources=("deb $mirror bookworm main" "deb $mirror bookworm-updates main"
         "deb $mirror-security bookworm-security main")
arch=$(dpkg --print-architecture)
package_version=$(sed -n '1s/^nuvdemo (\([0-9]*:\)\{0,1\}\([^)]*\)).*/\2/p' debian/changelog)
dsc=dist/nuvdemo_$package_version.dsc deb=dist/nuvdemo_${package_version}_$arch.deb
logs=$PWD/build-release/check
archives=$cache/bookworm-$arch-archives

bash scripts/install-deps.sh package debian-check
[ $built = yes ] || bash scripts/package.sh source deb
for file in "$dsc" "$deb"; do
  [ -f "$file" ] || { echo "package-check.sh: no $file (scripts/package.sh source deb makes it)" >&2; exit 2; }
done
rm -rf "$logs"
mkdir -p "$logs" "$archives/partial"

step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "-- package-check: $name took $((SECONDS - start)) s"
}

# A Debian 12 root made by mmdebstrap (VARIANT, into the cache as NAME), complete or not at all,
# by one run at a time; made again once a week old, so that apt in it has little to bring up to
# date. A run still reading the one it replaces reads it to the end.
root() {
  local variant=$1 name=$2 made
  (
    flock 9
    if [ ! -f "$cache/$name" ] || [ -n "$(find "$cache/$name" -mtime +6)" ]; then
      made=$cache/.part-$name
      mmdebstrap --quiet --mode=unshare --variant="$variant" bookworm "$made" "${sources[@]}" ||
        { rm -f "$made"; exit 1; }
      mv "$made" "$cache/$name"
    fi
  ) 9>"$cache/.package-check-roots.lock" || return 1
  echo "$cache/$name"
}

# unshare maps the ids of /etc/subuid's and /etc/subgid's range for the user; root has none
# unless one is given, so it gets one in a mount namespace of the command's own, the machine's
# files left as they are.
with_id_range() {
  if grep -q '^root:' /etc/subuid 2>/dev/null && grep -q '^root:' /etc/subgid 2>/dev/null; then
    "$@"
    return
  fi
  local range=$logs/subid
  echo "root:1000000:65536" > "$range"
  unshare --mount --propagation private sh -c \
    'mount --bind "$0" /etc/subuid && mount --bind "$0" /etc/subgid && exec "$@"' "$range" "$@"
}

check_lintian() {
  lintian --pedantic --info --fail-on error,warning,info,pedantic "$dsc" "$deb"
  echo "lintian --pedantic: the source and the binary package are clean but for their overrides"
}

# A missing Build-Depends fails here; the .deb of the clean root is compared with dist/'s.
check_sbuild() {
  local chroot build_log=nuvdemo_${package_version}_$arch.build
  chroot=$(root buildd "bookworm-$arch-sbuild.tar")
  sbuild_in() {
    local dir=$1
    shift
    mkdir -p "$dir"
    with_id_range sbuild --chroot-mode=unshare --chroot="$chroot" --dist=bookworm --arch="$arch" \
      --no-run-lintian --no-run-piuparts --no-run-autopkgtest --build-dir="$dir" "$@" "$dsc" >"$dir/sbuild.out" 2>&1 ||
      { tail -n 40 "$dir/$build_log"; echo "package-check.sh: sbuild failed: $dir/$build_log" >&2; return 1; }
  }
  sbuild_in "$logs/sbuild"
  grep -q '^100% tests passed' "$logs/sbuild/$build_log" ||
    { echo "package-check.sh: sbuild ran no tests, or not all passed: $logs/sbuild/$build_log" >&2; return 1; }
  if cmp -s "$logs/sbuild/$(basename "$deb")" "$deb"; then
    echo "sbuild: built in a minimal root, its tests passed; the .deb is byte for byte dist/'s"
  else
    echo "sbuild: built in a minimal root, its tests passed; the .deb differs from dist/'s (the roots' libraries?)"
  fi
  DEB_BUILD_OPTIONS=nocheck sbuild_in "$logs/sbuild-nocheck" --profiles=nocheck
  if grep -qE '^(Filtered Build-Depends|Package versions):.*libgtest-dev|Test #' "$logs/sbuild-nocheck/$build_log"; then
    echo "package-check.sh: with nocheck, tests or GoogleTest were still there: $logs/sbuild-nocheck/$build_log" >&2
    return 1
  fi
  echo "sbuild: with nocheck, no test built or run and no GoogleTest installed"
}

# The tests' packages, fetched once into the cache's archive folder, are installed afresh each run;
# runs that share the folder take turns, as apt in each root locks it.
check_autopkgtest() {
  local tarball status=0
  tarball=$(root apt "bookworm-$arch-autopkgtest.tar")
  with_id_range flock "$archives.lock" autopkgtest --apt-upgrade --output-dir "$logs/autopkgtest" "$deb" "$dsc" -- \
    unshare --release bookworm --arch "$arch" -t "$tarball" -b "$archives" /var/cache/apt/archives \
    >"$logs/autopkgtest.log" 2>&1 || status=$?
  sed -n '/@@@@ summary/,$p' "$logs/autopkgtest.log" | tail -n +2
  [ $status -eq 0 ] || { echo "package-check.sh: autopkgtest exited $status: $logs/autopkgtest.log" >&2; return 1; }
}

# No earlier version is in Debian's archive: install, remove and purge; given an earlier .deb, it
# is offered from a repository of its own, and the upgrade from it is tested too.
check_piuparts() {
  local tarball repositories=() upgrade=(--no-upgrade-test)
  tarball=$(root minbase "bookworm-$arch-piuparts.tar.gz")
  for source in "${sources[@]:1}"; do repositories+=(--extra-repo="$source"); done
  if [ -n "$old_deb" ]; then
    mkdir -p "$logs/earlier"
    cp "$old_deb" "$logs/earlier/"
    (cd "$logs/earlier" && dpkg-scanpackages . /dev/null >Packages 2>/dev/null)
    repositories+=(--bindmount="$logs/earlier" --extra-repo="deb [trusted=yes] file://$logs/earlier ./")
    upgrade=()
  fi
  piuparts --basetgz="$tarball" --distribution=bookworm --mirror="$mirror main" "${repositories[@]}" \
    "${upgrade[@]}" --log-file="$logs/piuparts.log" "$deb" >/dev/null 2>&1 ||
    { grep -E 'ERROR|FAIL' "$logs/piuparts.log" | tail -n 20; echo "package-check.sh: piuparts failed: $logs/piuparts.log" >&2; return 1; }
  grep -E 'INFO: PASS' "$logs/piuparts.log" | sed 's/^.*INFO: /piuparts: /'
}

# On this machine (virt null, as root): every variation but user_group, which builds as another
# user through sudo, and this machine has neither sudo nor a user set aside for it. The control
# build has every core, the other one fewer (num_cpus).
check_reprotest() {
  local status=0
  reprotest --verbosity 1 --vary=-user_group --min-cpus="$(nproc)" --store-dir="$logs/reprotest" "$dsc" -- null \
    >"$logs/reprotest.log" 2>&1 || status=$?
  grep -E '^(No differences|Reproduction|WARNING:reprotest|INFO:reprotest.*vary)' "$logs/reprotest.log" | sort -u || true
  [ $status -eq 0 ] || { echo "package-check.sh: reprotest exited $status: $logs/reprotest.log" >&2; return 1; }
}

for name in "${steps[@]}"; do
  step "$name" "check_$name"
done
