#!/usr/bin/env bash
# Builds the release files into dist/: the Debian package nuvdemo_<version>_<arch>.deb (with
# dpkg-buildpackage, debian/ and lintian) and the web site's archive nuvdemo-web_<version>.tar.gz.
# Usage: scripts/package.sh [deb] [web] [--arch arm64]   (default: both). The version is
# debian/changelog's. With --arch, the Debian package is cross-built for that architecture.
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
[ ${#wanted[@]} -gt 0 ] || wanted=(deb web)
for what in "${wanted[@]}"; do
  case $what in
    deb | web) ;;
    *) echo "package.sh: unknown release file '$what' (deb or web)" >&2; exit 2 ;;
  esac
done

version=$(sed -n '1s/^nuvdemo (\([^)]*\)).*/\1/p' debian/changelog)
# Every date in the release files is the changelog's, so that two builds give the same bytes.
SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' debian/changelog | head -n 1)" +%s)
export SOURCE_DATE_EPOCH
work=build-release
mkdir -p dist "$work"

# The package is built from a copy of the checkout's files (tracked, and new ones not ignored)
# at a fixed path, so that build trees and ignored files stay out of it.
package_deb() {
  local source=$work/$deb_arch/nuvdemo-$version deb=nuvdemo_${version}_$deb_arch.deb
  rm -rf "$source"
  mkdir -p "$source"
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$source"
  if [ "$deb_arch" = "$(dpkg --print-architecture)" ]; then
    bash scripts/install-deps.sh show capture package
    (cd "$source" && dpkg-buildpackage -us -uc -b -j"$(nproc)")
  else
    bash scripts/install-deps.sh package "$deb_arch"
    (cd "$source" && dpkg-buildpackage -us -uc -b -a"$deb_arch" -Pcross -j"$(nproc)")
  fi
  cp "$work/$deb_arch/$deb" dist/
  lintian --fail-on error --info "dist/$deb"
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

for what in "${wanted[@]}"; do
  "package_$what"
done
