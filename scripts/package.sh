#!/usr/bin/env bash
# Builds the release files into dist/: the Debian package nuvdemo_<version>-<revision>_<arch>.deb
# (built with dpkg-buildpackage from the source package, and checked by lintian), the web site's
# archive nuvdemo-web_<version>.tar.gz, the source archive nuvdemo-<version>.tar.gz with the source
# package made on it (nuvdemo_<version>.orig.tar.gz, the same bytes, and
# nuvdemo_<version>-<revision>.dsc and .debian.tar.xz), and the Windows release
# nuvdemo-<version>-windows-x64.zip with its libraries' sources nuvdemo-<version>-windows-sources.tar.xz;
# then dist/SHA256SUMS over the files this run made.
# Usage: scripts/package.sh [deb] [web] [source] [windows] [--arch arm64]   (default: deb, web and
# source). The version is debian/changelog's, less its Debian revision (which only the Debian
# files' names carry). With --arch, the Debian package is cross-built for that architecture.
set -euo pipefail
cd "$(dirname "$0")/.."
deb_arch=$(dpkg --print-architecture)
wanted=()
while [ $# -gt 0 ]; do
  case $1 in
    --arch) [ $# -ge 2 ] || { echo "package.sh: --arch needs an architecture (arm64)" >&2; exit 2; }
            deb_arch=$2; shift 2 ;;
    *) wanted+=("$1"); shift ;;
  esac
done
case $deb_arch in
  "$(dpkg --print-architecture)" | arm64) ;;
  *) echo "package.sh: no cross-build set for architecture '$deb_arch' (arm64)" >&2; exit 2 ;;
esac
[ ${#wanted[@]} -gt 0 ] || wanted=(deb web source)
for what in "${wanted[@]}"; do
  case $what in
    deb | web | source | windows) ;;
    *) echo "package.sh: unknown release file '$what' (deb, web, source or windows)" >&2; exit 2 ;;
  esac
done

# The Debian package's version (the changelog's, an epoch left off as in file names) and the
# upstream version, without the Debian revision after its last hyphen.
package_version=$(sed -n '1s/^nuvdemo (\([0-9]*:\)\{0,1\}\([^)]*\)).*/\2/p' debian/changelog)
version=${package_version%-*}
# Every date in the release files is the changelog's, so that two builds give the same bytes.
SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' debian/changelog | head -n 1)" +%s)
export SOURCE_DATE_EPOCH
work=build-release
mkdir -p dist "$work"
run_start=$(mktemp)  # the files of dist/ newer than this are what this run made
trap 'rm -f "$run_start"' EXIT

# The checkout's tracked files, as they are in the working tree; every file but the build trees'
# outside a git checkout (an unpacked source archive, which holds the tracked files).
release_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z
  else
    find . \( -path './build*' -o -path ./dist -o -path ./node_modules -o -path ./data \) -prune \
      -o \( -type f -o -type l \) -printf '%P\0'
  fi
}

# The binary packages, built from the source package (unpacked by dpkg-source at a fixed path,
# so that two builds give the same bytes), natively or cross-built for $deb_arch; its tests run
# while it builds, but in a cross-build.
package_deb() {
  local dir=$work/$deb_arch deb=nuvdemo_${package_version}_$deb_arch.deb
  if [ "$deb_arch" = "$(dpkg --print-architecture)" ]; then
    bash scripts/install-deps.sh show capture quick package
  else
    bash scripts/install-deps.sh package "$deb_arch"
  fi
  make_source_package
  rm -rf "$dir"
  mkdir -p "$dir"
  dpkg-source --extract "$work/source/nuvdemo_$package_version.dsc" "$dir/nuvdemo-$version" >/dev/null
  if [ "$deb_arch" = "$(dpkg --print-architecture)" ]; then
    (cd "$dir/nuvdemo-$version" && dpkg-buildpackage -us -uc -b -j"$(nproc)")
  else
    (cd "$dir/nuvdemo-$version" && dpkg-buildpackage -us -uc -b -a"$deb_arch" -Pcross -j"$(nproc)")
  fi
  cp "$dir/$deb" dist/
  lintian --fail-on error,warning --info "dist/$deb"
  echo "Debian package: dist/$deb"
}

# The web site's static files under nuvdemo-web-<version>/, with a note on serving them and the
# licence.
package_web() {
  bash scripts/build-web.sh
  local top=nuvdemo-web-$version archive=dist/nuvdemo-web_$version.tar.gz
  rm -rf "${work:?}/$top"
  cp -r build-web/site "$work/$top"
  cp packaging/web-serving.txt "$work/$top/SERVING.txt"
  cp LICENSE "$work/$top/LICENSE"
  find "$work/$top" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    -C "$work" -cf - "$top" | gzip -9n > "$archive.part"
  mv "$archive.part" "$archive"
  echo "Web site archive: $archive"
}

# The source archive: the tracked files (as they are in the working tree) under
# nuvdemo-<version>/, the same bytes for the same files: names sorted, owner root, modes 0644 or
# 0755, every date the changelog's. It holds debian/ too, since the build reads its version from
# debian/changelog; the source package's debian/ replaces it when dpkg-source unpacks the package.
source_archive() {
  release_files | tar --null -T - --format=gnu --sort=name --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner --mode='a+rX,u+w,go-w' --transform="s|^|nuvdemo-$version/|" -cf - |
    gzip -9n > "$1.part"
  mv "$1.part" "$1"
}

# The source package, in $work/source/, made once a run: the source archive as its upstream
# tarball, unchanged, and debian/ (from the same files) in the .debian.tar.xz that the .dsc names
# beside it.
source_package_made=no
make_source_package() {
  [ $source_package_made = no ] || return 0
  local dir=$work/source
  rm -rf "$dir"
  mkdir -p "$dir"
  source_archive "$dir/nuvdemo_$version.orig.tar.gz"
  # The tarball lists files only: its folders are made with the umask's modes, which the
  # .debian.tar.xz records.
  (umask 022 && tar -xzf "$dir/nuvdemo_$version.orig.tar.gz" -C "$dir" &&
    cd "$dir" && dpkg-source --build "nuvdemo-$version" >/dev/null)
  rm -rf "${dir:?}/nuvdemo-$version"
  source_package_made=yes
}

# The source archive, and the source package on it.
package_source() {
  bash scripts/install-deps.sh package
  make_source_package
  cp "$work/source/nuvdemo_$version.orig.tar.gz" "dist/nuvdemo-$version.tar.gz"
  cp "$work/source/nuvdemo_$version.orig.tar.gz" "$work/source/nuvdemo_$package_version.debian.tar.xz" \
    "$work/source/nuvdemo_$package_version.dsc" dist/
  lintian --fail-on error,warning --info "dist/nuvdemo_$package_version.dsc"
  ! git rev-parse --is-inside-work-tree >/dev/null 2>&1 || git diff --quiet HEAD -- ||
    echo "package.sh: note: tracked files differ from the last commit; the archive holds them as they are"
  echo "Source archive: dist/nuvdemo-$version.tar.gz; source package: dist/nuvdemo_$package_version.dsc"
}

# The Windows release (scripts/windows-release.sh): nuvdemo-<version>-windows-x64.zip, one folder
# holding nuvdemo.exe and nuvcapture.exe (their libraries linked in, stripped), data/ as make_data
# makes it, README.txt, and licences/ with the licence of every library and runtime part built in;
# nuvdemo-<version>-windows-x64-debug.zip with their debugging information; and
# nuvdemo-<version>-windows-sources.tar.xz, the source offer the GPL and LGPL ask of a binary
# release: the source archive, the libraries' Debian source packages and rebuild.sh, which builds
# these files again from them alone. NUVDEMO_SOURCE_ARCHIVE names a source archive to take (as
# rebuild.sh does, outside a git checkout) rather than make.
package_windows() {
  bash scripts/install-deps.sh windows
  bash scripts/build-windows.sh
  local archive=${NUVDEMO_SOURCE_ARCHIVE:-dist/nuvdemo-$version.tar.gz}
  [ -n "${NUVDEMO_SOURCE_ARCHIVE:-}" ] || [ "$archive" -nt "$run_start" ] || package_source
  bash scripts/windows-release.sh dist "$archive" "$(bash scripts/build-windows-deps.sh --sources-only)"
}

# SHA256SUMS over the files this run wrote into dist/, for `sha256sum -c SHA256SUMS` there.
write_sums() {
  local made
  mapfile -t made < <(find dist -maxdepth 1 -type f -newer "$run_start" ! -name SHA256SUMS ! -name '*.part' -printf '%f\n' | sort)
  (cd dist && sha256sum "${made[@]}") > dist/SHA256SUMS.part
  mv dist/SHA256SUMS.part dist/SHA256SUMS
  echo "Checksums: dist/SHA256SUMS"
}

for what in "${wanted[@]}"; do
  "package_$what"
done
write_sums
