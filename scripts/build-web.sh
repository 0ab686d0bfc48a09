#!/usr/bin/env bash
# Builds the show for a web browser into build-web/site: index.html, the page's script, the
# .js/.wasm pair and the data files (made by the native make_data tool, only where missing).
# The driver, media and effects code is the native show's own; src/platform and sound_web.cpp give
# the platform beneath it. Serve the folder with scripts/serve-web.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export NODE_PATH=/usr/share/nodejs  # emcc's own JavaScript tools need Debian's node modules

# The data set comes from the native tool.
if [ ! -x build/make_data ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build --target make_data -j2
fi
out=build-web
mkdir -p "$out/obj" "$out/data" "$out/site"
./build/make_data "$out/data" >/dev/null
bash scripts/stage-web-data.sh "$out/data" "$out/staged-data"

core=(src/show_state.cpp src/driver/display.cpp src/driver/frame_loop.cpp src/driver/timeline.cpp src/driver/show.cpp
      src/media/music.cpp src/media/pictures.cpp src/platform/bitmap_check.cpp
      src/effects/palette_ramp.cpp src/effects/sine_trail.cpp src/effects/trail_fade.cpp src/effects/rings_map.cpp
      src/effects/rings_frame.cpp)
platform=(src/platform/web/web_main.cpp src/platform/web/web_display.cpp src/platform/web/web_events.cpp
          src/platform/web/web_pictures.cpp src/platform/web/web_bitmap.cpp src/platform/bitmap_file_web.cpp
          src/platform/display_reach_web.cpp src/platform/web/web_page_calls.cpp src/platform/web/web_random.cpp
          src/platform/web/web_random_libc.cpp src/platform/web/web_sine.cpp src/sound/sound_web.cpp)
# src/platform/web comes first, so <SDL.h> is the web display's; every rounding as natively.
flags=(-std=c++20 -O3 -msimd128 -Wall -Wextra -ffp-contract=off -fno-fast-math -Isrc/platform/web -Isrc)

# Two compilers at a time; a failed one stops the build.
objects=() pids=()
for source in "${core[@]}" "${platform[@]}"; do
  object=$out/obj/$(echo "$source" | tr / _).o
  objects+=("$object")
  em++ "${flags[@]}" -c "$source" -o "$object" &
  pids+=($!)
  if [ ${#pids[@]} -eq 2 ]; then
    wait "${pids[0]}"; wait "${pids[1]}"; pids=()
  fi
done
for pid in "${pids[@]}"; do wait "$pid"; done

em++ "${objects[@]}" -o "$out/site/nuvdemo.js" -O3 \
  -sENVIRONMENT=web -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 \
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 \
  -sEXPORTED_FUNCTIONS=_main,_web_key_event,_web_quit_event -sEXPORTED_RUNTIME_METHODS=callMain \
  --preload-file "$out/staged-data@/data"
cp web/index.html web/page.js "$out/site/"
echo "Web build in $out/site"
