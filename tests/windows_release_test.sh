#!/usr/bin/env bash
# The Windows release's files in dist/, as scripts/package.sh windows makes them:
#   files       the programs stripped, exporting nothing, their debugging information in the debug
#               zip (matching the programs' links to it, naming no folder of this machine); the
#               licences of the libraries and of the compilers' runtime parts; the source offer's
#               layout
#   same-bytes  the three files made again from the same build under another time zone and umask:
#               the same bytes
#   rebuild     the source offer unpacked into an empty folder and its rebuild.sh run there with a
#               cold cache, no network and no apt sources: the same three files, byte for byte
# Usage: windows_release_test.sh files|same-bytes|rebuild SOURCE_DIR   (exit 77: skipped)
set -euo pipefail
case=$1
source_dir=$(cd "$2" && pwd)
triple=x86_64-w64-mingw32

version=$(sed -n '1s/^nuvdemo (\([^)]*\)).*/\1/p' "$source_dir/debian/changelog")
version=${version%-*}  # the upstream version: the Debian revision left off
top=nuvdemo-$version-windows-x64
sources_top=nuvdemo-$version-windows-sources
released=("$top.zip" "$top-debug.zip" "$sources_top.tar.xz")
[ -f "$source_dir/dist/$top.zip" ] ||
  { echo "windows_release_test: skipped: no dist/$top.zip (bash scripts/package.sh windows makes it)"; exit 77; }

tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "windows_release_test: $case: $*" >&2; exit 1; }
for file in "${released[@]}"; do
  [ -f "$source_dir/dist/$file" ] || fail "dist/ has $top.zip but no $file beside it"
done

# Each released file against its namesake in FOLDER, byte for byte; NOTE ends a failure's message.
same_as_released() {
  local folder=$1 note=${2-} file
  for file in "${released[@]}"; do
    [ -f "$folder/$file" ] || fail "no $file was made"
    cmp -s "$folder/$file" "$source_dir/dist/$file" ||
      fail "$file differs from the released one ($(cmp "$folder/$file" "$source_dir/dist/$file" 2>&1 | head -1))$note"
  done
}

# The CRC-32 of a file, as a debug link records it (gzip's trailer holds the same sum).
crc32() { gzip -c "$1" | tail -c8 | od -An -tx4 -N4 | tr -d ' '; }

files() {
  unzip -q "$source_dir/dist/$top.zip" -d "$tmp/release"
  unzip -q "$source_dir/dist/$top-debug.zip" -d "$tmp/release"
  local program exe debug link
  for program in nuvdemo nuvcapture; do
    exe=$tmp/release/$top/$program.exe debug=$exe.debug
    [ -f "$exe" ] && [ -f "$debug" ] || fail "no $program.exe with its $program.exe.debug"
    # (Each tool's output in a file: grep -q leaving a pipe early would fail its writer.)
    $triple-objdump -p "$exe" >"$tmp/headers"
    ! grep -q 'export table' "$tmp/headers" ||
      fail "$program.exe exports: $(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' "$tmp/headers" | head -5)"
    $triple-objdump -h "$exe" >"$tmp/sections"
    ! grep -q '\.debug_' "$tmp/sections" || fail "$program.exe keeps debugging information"
    $triple-nm "$exe" >"$tmp/symbols" 2>&1 || true
    grep -q 'no symbols' "$tmp/symbols" || fail "$program.exe keeps its symbols"
    $triple-objcopy --dump-section .gnu_debuglink="$tmp/link" "$exe" "$tmp/scratch" || fail "$program.exe has no debug link"
    [ "$(head -c "${#program}" "$tmp/link")" = "$program" ] || fail "$program.exe links to $(tr -d '\0' <"$tmp/link" | head -c 40)"
    link=$(tail -c4 "$tmp/link" | od -An -tx4 | tr -d ' ')
    [ "$link" = "$(crc32 "$debug")" ] || fail "$program.exe.debug is not the file $program.exe links to (CRC $(crc32 "$debug"), link $link)"
    $triple-objdump --dwarf=info "$debug" >"$tmp/dwarf" 2>/dev/null
    grep -q 'DW_AT_name.*: \./src/.*\.cpp$' "$tmp/dwarf" ||
      fail "$program.exe.debug has no debugging information on the show's own code"
    ! grep -aq -e "$source_dir" -e "$HOME/" "$debug" "$exe" || fail "$program.exe or its debug file names a folder of this machine"
  done

  local licences=$tmp/release/$top/licences part
  grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$licences/gcc-mingw-w64.txt" || fail "no GCC Runtime Library Exception in the licences"
  for part in mingw-w64-libraries/winpthreads mingw-w64-crt/gdtoa mingw-w64-crt/crt; do
    grep -q "^Files: $part/" "$licences/mingw-w64.txt" || fail "mingw-w64.txt has no terms for $part"
  done
  for part in crt2.o libmingw32.a libmingwex.a libmsvcrt.a libpthread.a crtbegin.o libgcc.a libstdc++.a; do
    grep -q " ${part}[ $(printf '\r')]" "$licences/SOURCES.txt" || fail "SOURCES.txt does not name $part among the parts linked in"
  done

  tar -xJf "$source_dir/dist/$sources_top.tar.xz" -C "$tmp"
  local offer=$tmp/$sources_top dsc count=0 file
  [ -x "$offer/rebuild.sh" ] || fail "the source offer has no rebuild.sh"
  for dsc in "$offer"/debian-sources/*.dsc; do
    count=$((count + 1))
    [ -f "$licences/$(sed -n 's/^Source: //p' "$dsc").txt" ] || fail "no licence in the zip for $(basename "$dsc")"
    while read -r file; do
      [ -f "$offer/debian-sources/$file" ] || case $file in *.asc) ;; *) fail "the offer lacks $file of $(basename "$dsc")" ;; esac
    done < <(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* \(.*\)$/\1/p' "$dsc")
  done
  [ $count -eq 10 ] || fail "the offer holds $count Debian source packages, not the ten libraries'"
  tar -tzf "$offer/nuvdemo-$version.tar.gz" >"$tmp/listing"
  for file in CMakeLists.txt src/driver/main.cpp packaging/windows/README.txt tools/make_data/ scripts/package.sh \
    scripts/build-windows-deps.sh cmake/mingw-w64-x86_64.cmake debian/changelog; do
    grep -q "^nuvdemo-$version/$file" "$tmp/listing" || fail "the offer's source archive lacks $file"
  done
}

same_bytes() {
  tar -xJf "$source_dir/dist/$sources_top.tar.xz" -C "$tmp"
  mkdir "$tmp/out"
  (TZ=Asia/Tokyo; export TZ; umask 077
   bash "$source_dir/scripts/windows-release.sh" "$tmp/out" "$tmp/$sources_top/nuvdemo-$version.tar.gz" \
     "$tmp/$sources_top/debian-sources") >"$tmp/log" 2>&1 || fail "windows-release.sh failed: $(tail -5 "$tmp/log")"
  same_as_released "$tmp/out" "; dist/ must come from this very build (bash scripts/package.sh windows)"
}

# No network where a private network namespace can be had (root), and no apt sources in any case.
offline() {
  if unshare --net true 2>/dev/null; then unshare --net "$@"; else "$@"; fi
}

rebuild() {
  mkdir "$tmp/fresh" "$tmp/no-apt"
  tar -xJf "$source_dir/dist/$sources_top.tar.xz" -C "$tmp/fresh"
  local start=$SECONDS
  (cd "$tmp/fresh" && NUVDEMO_CACHE=$tmp/cache NUVDEMO_APT_ETC=$tmp/no-apt offline nice -n 19 \
     bash "$sources_top/rebuild.sh") >"$tmp/log" 2>&1 || fail "rebuild.sh failed: $(tail -20 "$tmp/log")"
  echo "windows_release_test: rebuilt in $((SECONDS - start)) s"
  ! grep -q 'Fetching source packages' "$tmp/log" || fail "the rebuild fetched sources"
  same_as_released "$tmp/fresh/$sources_top/nuvdemo-$version/dist"
}

case $case in
  files) files ;;
  same-bytes) same_bytes ;;
  rebuild) rebuild ;;
  *) echo "windows_release_test: unknown case '$case' (files, same-bytes or rebuild)" >&2; exit 2 ;;
esac
