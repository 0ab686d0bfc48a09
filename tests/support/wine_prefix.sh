#!/usr/bin/env bash
# Makes a private Wine prefix at $1 for a test: a hard-linked copy of a prepared template (the
# registry files copied outright, as Wine rewrites them), so the prefix's first start, half a
# minute, is paid once per Wine version and not by every test. The template lives in the cache
# outside the checkout, made the first time under a lock.
set -euo pipefail
prefix=$1
source "$(dirname "$0")/../../scripts/cache-folder.sh"
cache=$nuvdemo_cache/wine-prefix
version=$(wine --version 2>/dev/null || echo unknown)
template=$cache/$version
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9
if [ ! -f "$template/.ready" ]; then
  rm -rf "$template"
  # No display and no Mono or Gecko: the show needs neither, and their installers would ask.
  WINEPREFIX=$template WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= wineboot -i >/dev/null 2>&1
  WINEPREFIX=$template wineserver -w
  touch "$template/.ready"
fi
flock -u 9
rm -rf "$prefix"
cp -al "$template" "$prefix"
for reg in "$template"/*.reg; do
  cp --remove-destination "$reg" "$prefix/"
done
