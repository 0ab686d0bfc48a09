// The effects beside their floors: one sine trail call beside one plain pass over the same
// 960,000 bytes; one rings composite beside a memcpy of 1,920,000 bytes, with the map warm in
// the caches and with it flushed from them as between the show's frames; the ring map built by
// runs beside the formula evaluated for every cell.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/cache_flush.h"
#include "effects/rings.h"
#include "effects/sine_trail.h"
#include "ratio.h"
#include "show_state.h"

const bench_ratio bench_ratios[] = {
    {"sine_trail_call", "read_write_960000_bytes", 1.5},
    {"compose_rings_frame", "memcpy_1920000_bytes", 1.3},
    {"compose_rings_frame_cold", "memcpy_1920000_bytes_cold", 1.3},
    {"build_ring_map", "ring_map_by_formula", 0.1},
};
const int bench_ratio_count = sizeof bench_ratios / sizeof bench_ratios[0];

static void sine_trail_call(benchmark::State &state)
{
    SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, screen_width, screen_height, screen_bits, 0xf800, 0x07e0, 0x001f, 0);
    memset(surface->pixels, 0x5a, (size_t)surface->pitch * 600);
    for (auto _ : state) {
        draw_sine_trail(surface);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(surface);
}
BENCHMARK(sine_trail_call);

// The same surface memory as the trail's, each 16-bit element read and written once.
static void read_write_960000_bytes(benchmark::State &state)
{
    SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, screen_width, screen_height, screen_bits, 0xf800, 0x07e0, 0x001f, 0);
    memset(surface->pixels, 0x5a, (size_t)surface->pitch * 600);
    for (auto _ : state) {
        uint16_t *p = (uint16_t *)surface->pixels;
        benchmark::DoNotOptimize(p);
        for (size_t i = 0; i < 480000; i++)
            p[i] = (uint16_t)(p[i] ^ 1);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(surface);
}
BENCHMARK(read_write_960000_bytes);

// A cold run flushes the map from the caches before each composite, outside the time.
static void compose_frames(benchmark::State &state, bool cold)
{
    uint8_t *map = (uint8_t *)malloc(ring_map_bytes);
    build_ring_map(map);
    SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, screen_width, screen_height, screen_bits, 0xf800, 0x07e0, 0x001f, 0);
    double t = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            flush_from_caches(map, ring_map_bytes);
            state.ResumeTiming();
        }
        t += 0.01;  // windows move a little each frame, as in the show
        compose_rings(surface, t - (int)t, 0.3, 0.5, 1 - (t - (int)t), 0.25, 0.75, map);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(surface);
    free(map);
}

// The composite's floor under the same conditions: a cold run flushes the source, not the
// destination, as the composite's screen stays where it was.
static void memcpy_frames(benchmark::State &state, bool cold)
{
    std::vector<uint8_t> from(1920000, 1), to(1920000);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            flush_from_caches(from.data(), from.size());
            state.ResumeTiming();
        }
        memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
}

static void compose_rings_frame(benchmark::State &state) { compose_frames(state, false); }
static void memcpy_1920000_bytes(benchmark::State &state) { memcpy_frames(state, false); }
BENCHMARK(compose_rings_frame);
BENCHMARK(memcpy_1920000_bytes);
static void compose_rings_frame_cold(benchmark::State &state) { compose_frames(state, true); }
static void memcpy_1920000_bytes_cold(benchmark::State &state) { memcpy_frames(state, true); }
// The cold runs only where the caches can be flushed.
[[maybe_unused]] static const bool cold_runs_registered =
    cache_flush_available() && benchmark::RegisterBenchmark("compose_rings_frame_cold", compose_rings_frame_cold) &&
    benchmark::RegisterBenchmark("memcpy_1920000_bytes_cold", memcpy_1920000_bytes_cold);

static void build_ring_map(benchmark::State &state)
{
    std::vector<uint8_t> map(ring_map_bytes);
    for (auto _ : state) {
        build_ring_map(map.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(build_ring_map)->Unit(benchmark::kMillisecond);

static void ring_map_by_formula(benchmark::State &state)
{
    std::vector<uint8_t> map(ring_map_bytes);
    for (auto _ : state) {
        build_ring_map_cell_by_cell(map.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ring_map_by_formula)->Unit(benchmark::kMillisecond);
