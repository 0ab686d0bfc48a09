// The show's own passes timed on a real display, on whatever platform it is built for (natively,
// and for Windows to run under Wine): frame loop passes in the trail and in the rings, each with
// its events, drawing, presents, position read and count, as the show runs them. Then the rings
// screens at fixed rates, hashed frame by frame, so that two platforms' screens can be compared.
//   show_pass_bench RESULT_FILE [PASSES]     (run by show_pass_compare)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "driver/display.h"
#include "driver/frame_loop.h"
#include "driver/timeline.h"
#include "effects/rings.h"

constexpr int hashed_rings_frames = 600;

// Mean ms per pass of the frame loop while `in` is the scene, its clear already done.
static double ms_per_pass(scene_id in, int passes)
{
    clear_screen();
    scene = in;
    cleared_for_trail = cleared_for_rings = true;
    frame_pass();  // the first pass of a scene pays for what is not yet in the caches
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < passes; i++)
        frame_pass();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count() / passes;
}

// FNV-1a over the screen's 800x600 16-bit pixels, row by row (the pitch may hold more).
static uint64_t screen_hash(void)
{
    uint64_t hash = 14695981039346656037ull;
    SDL_LockSurface(screen);
    for (int y = 0; y < screen_height; y++) {
        const uint8_t *row = (const uint8_t *)screen->pixels + (size_t)y * screen->pitch;
        for (int i = 0; i < screen_row_bytes; i++)
            hash = (hash ^ row[i]) * 1099511628211ull;
    }
    SDL_UnlockSurface(screen);
    return hash;
}

// The rings at rates of the range the show draws from (n / 1300000 and n / 5000, n in 1..1000),
// chosen here rather than by the C library's rand, which differs between platforms.
static void hash_rings_frames(FILE *out)
{
    const int colour_n[3] = {137, 512, 999}, window_n[6] = {1, 250, 433, 618, 777, 1000};
    for (int k = 0; k < 3; k++)
        colour_rates[k] = (double)colour_n[k] / 1300000;
    for (int k = 0; k < 6; k++)
        window_rates[k] = (double)window_n[k] / 5000;
    for (int frame = 0; frame < hashed_rings_frames; frame++) {
        frame_count = frame * 10;  // frames 0, 10, ..., 5990
        draw_rings_frame();
        fprintf(out, "rings_frame %d %016llx\n", frame_count, (unsigned long long)screen_hash());
    }
}

int main(int argc, char **argv)
{
    int passes = argc > 2 ? atoi(argv[2]) : 300;
    FILE *out = argc > 1 ? fopen(argv[1], "w") : nullptr;
    if (!out || passes < 1) {
        fprintf(stderr, "usage: show_pass_bench RESULT_FILE [PASSES]\n");
        return 2;
    }
    srand(1);
    prepare_rings();
    init_video();
    begin_frame_loop();
    fprintf(out, "trail_ms_per_pass %.4f\n", ms_per_pass(scene_sine_trail, passes));
    fprintf(out, "rings_ms_per_pass %.4f\n", ms_per_pass(scene_rings, passes));
    hash_rings_frames(out);
    fclose(out);
    return 0;
}
