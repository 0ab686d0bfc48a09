#!/usr/bin/env bash
# Builds nuvdemo @VERSION@'s Windows release again from this folder alone, with no network and no
# apt sources: nuvdemo-@VERSION@-windows-x64.zip, its debugging information and this source offer,
# into nuvdemo-@VERSION@/dist/ here. In the folder the sources tarball was unpacked in, run
#   bash nuvdemo-@VERSION@-windows-sources/rebuild.sh
# It unpacks nuvdemo-@VERSION@.tar.gz into nuvdemo-@VERSION@/ (replacing an earlier unpacking) and
# runs its scripts/package.sh windows there, the libraries built from debian-sources/ into
# $NUVDEMO_CACHE (else ~/.cache/nuvdemo). With the Debian 12 packages TOOLCHAIN.txt names, at its
# versions, the files are the released ones byte for byte; where the versions here differ, it says
# so first. `rebuild.sh --toolchain` prints those packages' versions here.
set -euo pipefail
export LC_ALL=C
tools=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
       nasm g++ cmake make pkg-config patch tar gzip xz-utils zip)
toolchain() { dpkg-query -W -f='${Package} ${Version}\n' "${tools[@]}" 2>&1 | sort -u; }
case ${1-} in
  '') ;;
  --toolchain) toolchain; exit 0 ;;
  *) echo "rebuild.sh: unknown argument '$1' (--toolchain or nothing)" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
version=@VERSION@
if ! toolchain | cmp -s - "$here/TOOLCHAIN.txt"; then
  echo "rebuild.sh: note: these tools differ from the ones that built the release (< here, > then);" \
    "the files may differ from the released ones:" >&2
  toolchain | diff - "$here/TOOLCHAIN.txt" | grep '^[<>]' >&2 || true
fi
rm -rf "${here:?}/nuvdemo-$version"
tar -xzf "$here/nuvdemo-$version.tar.gz" -C "$here"
cd "$here/nuvdemo-$version"
NUVDEMO_WINDOWS_SOURCES=$here/debian-sources NUVDEMO_SOURCE_ARCHIVE=$here/nuvdemo-$version.tar.gz \
  bash scripts/package.sh windows
echo "Rebuilt in $here/nuvdemo-$version/dist/"
