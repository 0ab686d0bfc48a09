#!/usr/bin/env bash
# Cross-builds the Windows build's libraries with MinGW-w64 from Debian 12's own source packages,
# as static libraries, into a cache folder outside the checkout, and prints that folder:
#   scripts/build-windows-deps.sh [--sources-only | --sources-list]
# The folder is keyed by the source packages' versions and the toolchain's, so a second run builds
# nothing; a package whose recipe below changes is built again (with what was built on it).
# --sources-only fetches and checks the source packages and prints their folder (for the release's
# sources tarball); --sources-list prints the private apt sources list the fetch would use.
# The sources come through apt-get source with a private apt configuration (deb-src entries for the
# machine's own Debian mirror, lists and downloads in the cache), so the system's apt is untouched.
# Each file is checked against the .dsc, and each .dsc against the checksum pinned here.
# With NUVDEMO_WINDOWS_SOURCES naming a folder of those source packages (as the release's sources
# tarball holds them), they are taken from there and apt is never called. NUVDEMO_APT_ETC names the
# apt configuration folder read for the mirror (/etc/apt).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
triple=x86_64-w64-mingw32
source "$here/scripts/cache-folder.sh"
cache=$nuvdemo_cache/windows-deps
jobs=${NUVDEMO_JOBS:-$(nproc)}

# name, Debian source package, version (with its epoch), SHA-256 of its .dsc
packages=(
  "sdl        libsdl1.2      1.2.15+dfsg2-8             ff6cf187235703226f91af9d636255c5d7141bf1a693aa37293ceeb11430cc33"
  "ogg        libogg         1.3.5-3                    dd0bac7c6961f95290250f82940aba93582edc3924372afc8fd310af5db995a0"
  "vorbis     libvorbis      1.3.7-1                    b25d27beb9162607c95cf58aa2b764d110bd1a1568d3926a96c523320b49171f"
  "flac       flac           1.4.2+ds-2                 2f855e77c68e3e9818b47553bb4f33918fb558fe9cf58b30a089a99f811d3beb"
  "opus       opus           1.3.1-3                    c373ac82a1afb824819618c12e279ee47b6ac2fa18083b9ef2bb9e8e9e588419"
  "sndfile    libsndfile     1.2.0-1+deb12u1            74686b038b925f4b238d0a37e36671e5b924fe1678083037494923140403fa8e"
  "samplerate libsamplerate  0.2.2-3                    364aee9f8033c795cecbb3cbc1659f795487f535d3523bc4ec6f3790ba66c74f"
  "mpg123     mpg123         1.31.2-1+deb12u1           a67b2daf33ecf2d2a720e0cd721ac44828f1edee644abac34d8022819abbbb1a"
  "x264       x264           2:0.164.3095+gitbaee400-3  ff07057854b87d9b6751e2de93bb131739faff3ac079f35db2a371e89e876f2a"
  "ffmpeg     ffmpeg         7:5.1.9-0+deb12u1          055f82fca9a92f1d47216be2c2488d09373c7ca154806fbc36b0127c191d5104"
)
# What each is built on (its stamp takes theirs in, so it is built again after them).
declare -A built_on=([sndfile]="ogg vorbis flac opus" [vorbis]=ogg [flac]=ogg [ffmpeg]=x264)

fail() { echo "build-windows-deps.sh: $*" >&2; exit 1; }
mode=build
case ${1-} in
  '') ;;
  --sources-only) mode=sources ;;
  --sources-list) mode=list ;;
  *) echo "build-windows-deps.sh: unknown argument '$1' (--sources-only, --sources-list or nothing)" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "build-windows-deps.sh: one argument at most, not '$*'" >&2; exit 2; }
given_sources=${NUVDEMO_WINDOWS_SOURCES:-}
if [ -n "$given_sources" ]; then
  given_sources=$(cd "$given_sources" 2>/dev/null && pwd) ||
    { echo "build-windows-deps.sh: NUVDEMO_WINDOWS_SOURCES: no folder '$NUVDEMO_WINDOWS_SOURCES'" >&2; exit 2; }
fi
apt_etc=${NUVDEMO_APT_ETC:-/etc/apt}
[ -d "$apt_etc" ] || { echo "build-windows-deps.sh: NUVDEMO_APT_ETC: no folder '$apt_etc'" >&2; exit 2; }

# ---- Sources -------------------------------------------------------------------------------------
sources=${given_sources:-$cache/sources}
apt_dir=$cache/apt
apt_options() {
  echo -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o Dir::Cache::Archives="$apt_dir/archives" -o Debug::NoLocking=1
  [ "$(id -u)" -ne 0 ] || echo -o APT::Sandbox::User=root
}

# deb-src entries for the Debian 12 suites of the machine's own apt sources (deb822 or one-line):
# one per mirror and suite however many entries name it, with every component any of them names
# and the Signed-By any gives (apt refuses two entries of one mirror and suite whose Signed-By
# differs, as when one is given and the other not).
write_sources_list() {
  local file files=()
  for file in "$apt_etc/sources.list" "$apt_etc"/sources.list.d/*.list "$apt_etc"/sources.list.d/*.sources; do
    [ ! -f "$file" ] || files+=("$file")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk '
    function add(uris, suites, comps, key,   u, s, c, nu, ns, nc, i, j, k, at) {
      nu = split(uris, u, " "); ns = split(suites, s, " "); nc = split(comps, c, " ")
      for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) {
        if (s[j] !~ /^bookworm/) continue
        sub(/\/+$/, "", u[i])  # apt takes a mirror with and without its last slash as one
        at = u[i] " " s[j]
        if (!(at in components)) { order[++entries] = at; components[at] = "" }
        for (k = 1; k <= nc; k++) if (index(components[at] " ", " " c[k] " ") == 0) components[at] = components[at] " " c[k]
        if (signed[at] == "") signed[at] = key
      }
    }
    function end_paragraph() {
      if (tolower(enabled) != "no" && types ~ /(^| )deb(-src)?( |$)/) add(uris, suites, comps, key)
      types = uris = suites = comps = key = enabled = ""
    }
    FNR == 1 { end_paragraph() }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) { end_paragraph(); next }
      if ($0 ~ /^[ \t#]/ || index($0, ":") == 0) next  # a comment, or a key given inline: not kept
      field = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", value)
      if (field == "types") types = value
      else if (field == "uris") uris = value
      else if (field == "suites") suites = value
      else if (field == "components") comps = value
      else if (field == "signed-by") { key = value; gsub(/[ \t]+/, ",", key) }
      else if (field == "enabled") enabled = value
      next
    }
    $1 == "deb" || $1 == "deb-src" {
      key = ""; i = 2
      if ($2 ~ /^\[/) {
        for (; i <= NF; i++) {
          if ($i ~ /signed-by=/) { key = $i; sub(/.*signed-by=/, "", key); sub(/\]$/, "", key) }
          if ($i ~ /\]$/) break
        }
        i++
      }
      comps = ""; for (j = i + 2; j <= NF && $j !~ /^#/; j++) comps = comps " " $j
      add($i, $(i + 1), comps, key)
    }
    END {
      end_paragraph()
      for (i = 1; i <= entries; i++) {
        split(order[i], at, " ")
        print "deb-src " (signed[order[i]] == "" ? "" : "[signed-by=" signed[order[i]] "] ") at[1] " " at[2] components[order[i]]
      }
    }
  ' "${files[@]}"
}

dsc_name() { local version=${2#*:}; echo "${1}_${version}.dsc"; }

# Every file of the .dsc present and matching its SHA-256 (the upstream signatures, which the
# mirror may lack, aside: the checksums stand for them), and the .dsc matching the pinned sum.
sources_check() {
  local dsc=$1 pinned=$2 sum size file
  [ -f "$sources/$dsc" ] || return 1
  [ "$(sha256sum <"$sources/$dsc" | cut -d' ' -f1)" = "$pinned" ] || fail "$dsc does not match its pinned checksum"
  while read -r sum size file; do
    case $file in *.asc) continue ;; esac
    [ -f "$sources/$file" ] || return 1
    [ "$(sha256sum <"$sources/$file" | cut -d' ' -f1)" = "$sum" ] || fail "$file does not match $dsc"
  done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ \([0-9a-f]\{64\}\) \([0-9]*\) \(.*\)$/\1 \2 \3/p' "$sources/$dsc")
}

fetch_sources() {
  local line name package version pinned missing=()
  for line in "${packages[@]}"; do
    read -r name package version pinned <<<"$line"
    sources_check "$(dsc_name "$package" "$version")" "$pinned" || missing+=("$package=$version")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  [ -z "$given_sources" ] || fail "$given_sources lacks the source packages ${missing[*]}"
  mkdir -p "$sources" "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/cache"
  write_sources_list >"$apt_dir/sources.list"
  [ -s "$apt_dir/sources.list" ] || fail "no Debian 12 (bookworm) entry in the machine's apt sources"
  echo "Fetching source packages: ${missing[*]}" >&2
  # shellcheck disable=SC2046
  apt-get $(apt_options) -qq update >&2
  local spec
  for spec in "${missing[@]}"; do
    # apt-get reports an upstream signature the mirror lacks as an error: the check below decides.
    # shellcheck disable=SC2046
    (cd "$sources" && apt-get $(apt_options) -qq source --download-only "$spec" >&2) || true
  done
  for line in "${packages[@]}"; do
    read -r name package version pinned <<<"$line"
    sources_check "$(dsc_name "$package" "$version")" "$pinned" || fail "could not fetch $package $version"
  done
}

if [ $mode = list ]; then
  write_sources_list
  exit 0
fi
command -v $triple-gcc-posix >/dev/null || fail "no MinGW-w64 compiler: run scripts/install-deps.sh windows"
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9  # one build at a time into the cache (a CI run and a developer's, say)
fetch_sources
if [ $mode = sources ]; then
  echo "$sources"
  exit 0
fi

# ---- Toolchain and key ---------------------------------------------------------------------------
toolchain=$(dpkg-query -W -f='${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev nasm 2>/dev/null || true)
key=$(printf '%s\n' "${packages[@]}" "$toolchain" | sha256sum | cut -c1-16)
prefix=$cache/$key
mkdir -p "$prefix/stamps"

export CC=$triple-gcc-posix CXX=$triple-g++-posix AR=$triple-ar RANLIB=$triple-ranlib \
  NM=$triple-nm STRIP=$triple-strip WINDRES=$triple-windres RC=$triple-windres
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:/usr/$triple/lib/pkgconfig PKG_CONFIG_PATH=
# No build path in the objects: two builds of the release give the same bytes.
export CFLAGS="-O2 -ffile-prefix-map=$cache=." CXXFLAGS="-O2 -ffile-prefix-map=$cache=."
export CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1672531200}

configure_static() { ./configure --host=$triple --prefix="$prefix" --disable-shared --enable-static "$@"; }
cmake_static() {
  cmake -S . -B build -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DWINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE= -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@"
  cmake --build build -j"$jobs"
  cmake --install build
}

# ---- Recipes: run in the unpacked source, Debian's patches applied --------------------------------
build_sdl() {
  # The display through DirectDraw or GDI, the sound through DirectSound or waveout. No stdout.txt
  # beside the program: a demo leaves nothing behind. Its functions are not marked for export (as
  # for a DLL of its own), so that the programs built on it export nothing.
  CPPFLAGS="$CPPFLAGS -DDECLSPEC=" configure_static --disable-stdio-redirect --disable-nasm --disable-rpath
  make -j"$jobs"
  make install
}
build_ogg() { configure_static; make -j"$jobs"; make install; }
build_vorbis() { configure_static --disable-docs --disable-examples --disable-oggtest; make -j"$jobs"; make install; }
build_flac() {
  configure_static --disable-cpplibs --disable-programs --disable-examples --disable-doxygen-docs \
    --disable-xmms-plugin --disable-oggtest --disable-stack-smash-protection --disable-fortify-source
  make -j"$jobs" -C src/libFLAC
  make -C src/libFLAC install
  make -C include install
}
build_opus() {
  # Its configure asks for _FORTIFY_SOURCE unless it is set: MinGW's checked calls need libssp.
  CPPFLAGS="$CPPFLAGS -D_FORTIFY_SOURCE=0" configure_static --disable-doc --disable-extra-programs \
    --disable-stack-protector
  make -j"$jobs"
  make install
}
build_sndfile() {
  # The codecs Debian builds it with but MPEG: the sound layer reads MP3 through mpg123 itself.
  # FLAC's headers take a Windows build for its DLL unless told otherwise.
  CFLAGS="$CFLAGS -DFLAC__NO_DLL" cmake_static -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DENABLE_EXTERNAL_LIBS=ON \
    -DENABLE_MPEG=OFF -DINSTALL_MANPAGES=OFF -DENABLE_PACKAGE_CONFIG=ON
  # Without a codec's library found, libsndfile builds on without it: make sure none was left out.
  local codec
  for codec in flac ogg vorbis opus; do
    grep -q "$codec" "$prefix/lib/pkgconfig/sndfile.pc" || { echo "libsndfile was built without $codec"; return 1; }
  done
}
build_samplerate() { cmake_static -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=ON; }
build_mpg123() {
  # The decoder Debian picks on amd64 (x86-64, chosen at run time), so both builds hear the same.
  configure_static --with-cpu=x86-64 --disable-components --enable-libmpg123 --enable-lfs-alias
  make -j"$jobs"
  make install
}
build_x264() {
  ./configure --host=$triple --cross-prefix=$triple- --prefix="$prefix" --enable-static --disable-cli \
    --disable-opencl --enable-win32thread
  make -j"$jobs"
  make install
}
build_ffmpeg() {
  # Only what nuvcapture uses: H.264 through x264 with AAC in MP4, H.264 RGB with FLAC in Matroska,
  # and swscale's conversions; files only.
  ./configure --prefix="$prefix" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
    --cross-prefix=$triple- --cc="$CC" --cxx="$CXX" --pkg-config=pkg-config --pkg-config-flags=--static \
    --enable-static --disable-shared --enable-gpl --enable-libx264 --enable-w32threads \
    --disable-autodetect --disable-everything --disable-programs --disable-doc --disable-network \
    --disable-avdevice --disable-avfilter --disable-postproc --disable-swresample --disable-debug \
    --enable-encoder=libx264,libx264rgb,aac,flac --enable-muxer=mp4,matroska --enable-protocol=file \
    --extra-cflags="$CFLAGS $CPPFLAGS" --extra-ldflags="$LDFLAGS"
  make -j"$jobs"
  make install
}

# Unpacks a format 3.0 (quilt) source package as dpkg-source does, Debian's patches applied in
# order (dpkg-source itself refuses a .dsc whose upstream signature the mirror lacks).
unpack() {
  local package=$1 version=${2#*:} into=$3 upstream orig line patch options
  upstream=${version%-*}
  rm -rf "$into"
  mkdir -p "$into"
  for orig in "$sources/${package}_${upstream}".orig.tar.*; do
    case $orig in *.asc) continue ;; esac
    tar -xf "$orig" -C "$into" --strip-components=1
  done
  tar -xf "$sources/${package}_${version}".debian.tar.* -C "$into"
  [ -f "$into/debian/patches/series" ] || return 0
  while read -r patch options; do
    case $patch in ''|'#'*) continue ;; esac
    patch -d "$into" -s -N ${options:--p1} --no-backup-if-mismatch -i "debian/patches/$patch"
  done <"$into/debian/patches/series"
}

stamp_of() {
  local name=$1 version=$2 dep deps=''
  for dep in ${built_on[$name]-}; do deps+=$(cat "$prefix/stamps/$dep")$'\n'; done
  printf '%s\n%s\n%s\n%s\n' "$version" "$(declare -f "build_$name" configure_static cmake_static)" \
    "$CFLAGS" "$deps" | sha256sum | cut -c1-16
}

built=()
for line in "${packages[@]}"; do
  read -r name package version _ <<<"$line"
  stamp=$(stamp_of "$name" "$version")
  [ "$(cat "$prefix/stamps/$name" 2>/dev/null)" != "$stamp" ] || continue
  rm -f "$prefix/stamps/$name"
  echo "Building $package $version for Windows" >&2
  start=$SECONDS
  work=$cache/work/$name
  unpack "$package" "$version" "$work"
  (cd "$work" && "build_$name") >"$cache/work/$name.log" 2>&1 ||
    { tail -40 "$cache/work/$name.log" >&2; fail "building $package failed (log: $cache/work/$name.log)"; }
  echo "$stamp" >"$prefix/stamps/$name"
  rm -rf "$work"
  built+=("$name $((SECONDS - start)) s")
done
rm -rf "$cache/work"
[ ${#built[@]} -eq 0 ] || echo "Built: $(IFS=,; echo "${built[*]}")" >&2
echo "$prefix"
