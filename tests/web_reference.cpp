// The native show's frames for comparison with the web build: started in a directory holding
// data/, with a chosen seed, on SDL's dummy display, and the 5-6-5 screen written raw
// (little-endian, 800x600) after one of:
//   opening      start-up alone (the opening picture)
//   trail K      the screen cleared, then K sine-trail calls from the trail's start
//   rings N      one rings frame at frame_count N
// or, for the web benchmark, prints how many passes of the rings scene (the frame and its two
// presents) it makes a second over N passes, on the dummy display:
//   rings-rate N
// Usage: web_reference <show dir> <seed> <what> [count] [output file]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/display.h"
#include "driver/frame_loop.h"
#include "driver/seed.h"
#include "driver/show.h"
#include "driver/timeline.h"
#include "effects/rings.h"
#include "effects/sine_trail.h"
#include "sound/sound.h"

static bool write_screen(const char *path)
{
    FILE *out = fopen(path, "wb");
    if (!out)
        return false;
    bool ok = true;
    for (int y = 0; y < screen->h && ok; y++)
        ok = fwrite((const uint8_t *)screen->pixels + (size_t)y * screen->pitch, 2, (size_t)screen->w, out) ==
             (size_t)screen->w;
    return fclose(out) == 0 && ok;
}

static bool parse_count(const char *text, long long max, long long *count)
{
    char *end = nullptr;
    *count = strtoll(text, &end, 10);
    return *text && !*end && *count >= 0 && *count <= max;
}

static void print_rings_rate(long passes)
{
    auto started = std::chrono::steady_clock::now();
    for (long k = 0; k < passes; k++) {
        draw_rings_frame();
        present_screen();
        frame_count++;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    printf("%.1f\n", (double)passes / took.count());
}

int main(int argc, char **argv)
{
    uint32_t seed = 0;
    long long count = 0;
    std::string what = argc > 3 ? argv[3] : "";
    bool counted = what != "opening";
    int wanted = what == "rings-rate" ? 5 : counted ? 6 : 5;
    if (argc != wanted || !read_seed(argv[2], &seed) || (counted && !parse_count(argv[4], 2147483647LL, &count))) {
        fprintf(stderr, "usage: web_reference <show dir> <seed> opening|trail K|rings N <output file>\n"
                        "       web_reference <show dir> <seed> rings-rate N\n");
        return 2;
    }
    if (what != "opening" && what != "trail" && what != "rings" && what != "rings-rate") {
        fprintf(stderr, "web_reference: unknown frame '%s'\n", argv[3]);
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        fprintf(stderr, "web_reference: cannot enter %s\n", argv[1]);
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    sound_use_virtual_clock();
    start_show_seeded((unsigned)seed);
    if (what == "trail") {
        clear_screen();
        for (long k = 0; k < count; k++)
            draw_sine_trail(screen);
    } else if (what == "rings") {
        frame_count = (int32_t)count;
        draw_rings_frame();
    } else if (what == "rings-rate") {
        print_rings_rate(count);
        return 0;
    }
    if (!write_screen(argv[argc - 1])) {
        fprintf(stderr, "web_reference: cannot write %s\n", argv[argc - 1]);
        return 1;
    }
    return 0;
}
