#!/usr/bin/env bash
# Builds the show for a web browser into build-web/site: index.html, the page's script, the
# .js/.wasm pair and the packaged data files. A CMake build under emscripten (the web part of
# CMakeLists.txt), incremental as the native one; the data files are build-web/data's, made by
# the native make_data where missing. Serve the folder with scripts/serve-web.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
# The web build's toolchain, and what the native make_data that makes its data set needs.
bash scripts/install-deps.sh show web
export NODE_PATH=/usr/share/nodejs  # emcc's own JavaScript tools need Debian's node modules

# The data set comes from the native tool, brought up to date by the native build: build/'s where
# there is one, else a build of the tool alone (no capture, tests or benchmarks to configure).
tools=build
if [ ! -f build/CMakeCache.txt ]; then
  tools=build-web-tools
  cmake -S . -B $tools -DCMAKE_BUILD_TYPE=Release -DDEMO_CAPTURE=OFF -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF >/dev/null
fi
cmake --build $tools --target make_data -j2
mkdir -p build-web/data
./$tools/make_data build-web/data >/dev/null
./$tools/make_data --icons build-web/icons >/dev/null

# Configured once; the build configures itself again when CMakeLists.txt changes.
[ -f build-web/CMakeCache.txt ] ||
  emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DNUVDEMO_WEB_DATA="$PWD/build-web/data" >/dev/null
cmake --build build-web -j2
echo "Web build in build-web/site"
