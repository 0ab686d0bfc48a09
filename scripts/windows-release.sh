#!/usr/bin/env bash
# Makes the Windows release's files from the Windows build (build-windows/, as
# scripts/build-windows.sh leaves it, with build/'s make_data) into OUT-FOLDER:
#   nuvdemo-<version>-windows-x64.zip         nuvdemo.exe and nuvcapture.exe (stripped), data/ as
#                                             make_data makes it, README.txt and licences/
#   nuvdemo-<version>-windows-x64-debug.zip   the programs' debugging information, to unpack over it
#   nuvdemo-<version>-windows-sources.tar.xz  the source offer: SOURCE-ARCHIVE, the libraries' Debian
#                                             source packages and rebuild.sh, which builds the two
#                                             zips again from them alone
# Usage: scripts/windows-release.sh OUT-FOLDER SOURCE-ARCHIVE DEBIAN-SOURCES
# SOURCE-ARCHIVE is nuvdemo-<version>.tar.gz (scripts/package.sh source), DEBIAN-SOURCES the folder
# scripts/build-windows-deps.sh --sources-only prints; scripts/package.sh windows runs this into
# dist/. The same build gives the same bytes whatever the time zone and umask: every date is the
# changelog's, every mode fixed.
set -euo pipefail
export LC_ALL=C  # one order of names everywhere
usage="usage: windows-release.sh OUT-FOLDER SOURCE-ARCHIVE DEBIAN-SOURCES"
[ $# -eq 3 ] || { echo "windows-release.sh: three arguments, not $#; $usage" >&2; exit 2; }
[ -d "$1" ] || { echo "windows-release.sh: OUT-FOLDER: no folder '$1'" >&2; exit 2; }
[ -f "$2" ] || { echo "windows-release.sh: SOURCE-ARCHIVE: no file '$2'" >&2; exit 2; }
[ -d "$3" ] || { echo "windows-release.sh: DEBIAN-SOURCES: no folder '$3'" >&2; exit 2; }
out=$(cd "$1" && pwd)
source_archive=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
debian_sources=$(cd "$3" && pwd)
cd "$(dirname "$0")/.."
fail() { echo "windows-release.sh: $*" >&2; exit 1; }
for file in build-windows/nuvdemo.exe build-windows/nuvcapture.exe build/make_data; do
  [ -f "$file" ] || fail "no $file: run scripts/build-windows.sh"
done
for file in build-windows/nuvdemo.exe build-windows/nuvcapture.exe; do
  [ -f "$file.debug" ] && [ -f "${file%.exe}.map" ] || fail "no $file.debug or link map beside $file: run scripts/build-windows.sh"
done

version=$(sed -n '1s/^nuvdemo (\([^)]*\)).*/\1/p' debian/changelog)
version=${version%-*}  # the upstream version: the Debian revision left off
epoch=$(date -u -d "$(sed -n 's/^ -- .*>  //p' debian/changelog | head -n 1)" +%s)
top=nuvdemo-$version-windows-x64
sources_top=nuvdemo-$version-windows-sources
zip=$out/$top.zip debug_zip=$out/$top-debug.zip tarball=$out/$sources_top.tar.xz
[ "$(basename "$source_archive")" = "nuvdemo-$version.tar.gz" ] ||
  { echo "windows-release.sh: SOURCE-ARCHIVE: '$2' is not nuvdemo-$version.tar.gz" >&2; exit 2; }

work=$(mktemp -d)
finish() { rm -rf "$work" "$zip.part" "$debug_zip.part" "$tarball.part"; }
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
release=$work/release/$top debug=$work/debug/$top offer=$work/offer/$sources_top
mkdir -p "$release/licences/common-licenses" "$debug" "$offer/debian-sources"

# Text files for Windows: lines ended with CR LF.
crlf() { sed 's/$/\r/' "$@"; }

# The ten libraries' licences, from their Debian source packages, and those packages as they were
# fetched (the .dsc and every file it lists that is there: the upstream signatures the mirror lacks
# aside).
library_licences() {
  local dsc package file
  echo "The libraries in nuvdemo.exe and nuvcapture.exe, built from these Debian 12 source packages:"
  for dsc in "$debian_sources"/*.dsc; do
    package=$(sed -n 's/^Source: //p' "$dsc")
    echo "  $package $(sed -n 's/^Version: //p' "$dsc")"
    tar -xOf "$debian_sources/$(basename "$dsc" .dsc)".debian.tar.* debian/copyright | crlf >"$release/licences/$package.txt"
    cp "$dsc" "$offer/debian-sources/"
    sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* \(.*\)$/\1/p' "$dsc" | while read -r file; do
      [ ! -f "$debian_sources/$file" ] || cp "$debian_sources/$file" "$offer/debian-sources/"
    done
  done
}

# The compilers' runtime parts in the programs, as the link maps name them: the objects the linker
# loaded and the archives it took members from, outside the build and the libraries' prefix (the C
# runtime, winpthreads, gdtoa and the Windows import libraries of MinGW-w64; libgcc and libstdc++ of
# GCC). Each comes with the Debian copyright file of the package that installed it.
runtime_licences() {
  local file package source libraries
  local -A parts=()
  libraries=$(sed -n 's/^WINDOWS_DEPS:[A-Z]*=//p' build-windows/CMakeCache.txt)
  while read -r file; do
    case $file in "$libraries"/*) continue ;; esac
    package=$(dpkg -S "$file" 2>/dev/null | sed 's/: .*//; s/,.*//') ||
      fail "the programs link $file, which no Debian package installed: its licence is not known"
    parts[$package]+=" ${file##*/}"
  done < <(sed -n -e 's/^LOAD \(\/.*\.o\)$/\1/p' -e 's/^\(\/[^ (]*\.a\)(.*/\1/p' build-windows/nuvdemo.map \
             build-windows/nuvcapture.map | xargs -r readlink -f | sort -u)
  [ ${#parts[@]} -gt 0 ] || fail "the link maps name no runtime part"
  echo
  echo "The compilers' runtime parts linked into them, from these Debian 12 packages (licences in"
  echo "the files named after their source packages):"
  for package in $(printf '%s\n' "${!parts[@]}" | sort); do
    source=$(dpkg-query -W -f='${source:Package}' "$package")
    echo "  $package $(dpkg-query -W -f='${Version}' "$package") (source package $source):${parts[$package]}"
    crlf "/usr/share/doc/$package/copyright" >"$release/licences/$source.txt"
  done
}

# The programs, their data and the licences, and beside them their debugging information.
cp build-windows/nuvdemo.exe build-windows/nuvcapture.exe "$release/"
cp build-windows/nuvdemo.exe.debug build-windows/nuvcapture.exe.debug "$debug/"
build/make_data "$release/data" >/dev/null
sed "s/@VERSION@/$version/g" packaging/windows/README.txt | crlf >"$release/README.txt"
crlf LICENSE >"$release/licences/nuvdemo.txt"
{ library_licences; runtime_licences; } | crlf >"$release/licences/SOURCES.txt"
# The licence texts those copyright files name by their place on a Debian system, beside them.
for text in $(grep -oh 'common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9]' "$release"/licences/*.txt | sort -u); do
  crlf "/usr/share/$text" >"$release/licences/$text.txt"
done

# The source offer: the show's own source, the libraries' sources, the script that builds the
# release from them and the versions of the tools that built it.
cp "$source_archive" "$offer/"
sed "s/@VERSION@/$version/g" packaging/windows/rebuild.sh >"$offer/rebuild.sh"
sed "s/@VERSION@/$version/g" packaging/windows/sources-readme.txt >"$offer/README.txt"
bash packaging/windows/rebuild.sh --toolchain >"$offer/TOOLCHAIN.txt"

# Fixed modes and dates, then each folder packed with its names in one order.
for folder in "$work/release" "$work/debug" "$work/offer"; do
  find "$folder" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  find "$folder" -exec touch -h -d "@$epoch" {} +
done
chmod 755 "$release"/*.exe "$offer/rebuild.sh"
# A zip's dates are local times: the changelog's in UTC. zip's own temporary file in the work folder.
zip_folder() { (cd "$1" && find "$top" | LC_ALL=C sort | TZ=UTC zip -X -q -9 -b "$work" -@ "$2.part"); mv "$2.part" "$2"; }
zip_folder "$work/release" "$zip"
zip_folder "$work/debug" "$debug_zip"
# What the offer holds is compressed already: xz's lightest setting packs it as small, in a fifth of
# the time of its default.
tar --format=gnu --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner -C "$work/offer" -cf - "$sources_top" |
  xz -T1 -0 >"$tarball.part"
mv "$tarball.part" "$tarball"
echo "Windows release: $zip, its debugging information: $debug_zip, its sources: $tarball"
