#!/usr/bin/env bash
# Copies the web build's data files into the folder that is packaged into the page, refusing any
# entry that is not a regular file (or a link to one) of at most 256 MiB: a FIFO would hang the
# packager and a link to a device would fill memory.
#   scripts/stage-web-data.sh <data folder> <staging folder>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: stage-web-data.sh <data folder> <staging folder>" >&2; exit 2; }
data=$1 stage=$2
max_bytes=$((256 << 20))
rm -rf "$stage"
mkdir -p "$stage"
shopt -s nullglob dotglob
for file in "$data"/*; do
  if [ ! -f "$file" ]; then
    echo "stage-web-data.sh: $file is not a regular file (a folder, FIFO, device or link to one): refused" >&2
    exit 1
  fi
  if [ "$(stat -L -c %s -- "$file")" -gt $max_bytes ]; then
    echo "stage-web-data.sh: $file is larger than 256 MiB: refused" >&2
    exit 1
  fi
  cp -L --no-preserve=all -- "$file" "$stage/"
done
