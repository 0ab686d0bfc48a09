#!/usr/bin/env bash
# Installs what is missing, builds, makes the data files that data/ lacks, and starts the show.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
./build/make_data data
exec ./build/nuvdemo
