// Ring frame: recomputes the cycling colour table, places the three windows by frame_count and
// writes their byte sums straight into the screen, then presents it.
#include <cmath>

#include "driver/display.h"
#include "effects/rings.h"
#include "show_state.h"

SDL_Color ring_palette[20];

constexpr double ring_pi = 3.141592653589793;
constexpr int window_width = screen_row_bytes;  // bytes of a screen row written: 1600
constexpr int window_height = screen_height;

static Uint8 colour_byte(double angle) { return (Uint8)(int16_t)((sin(angle) + 1) * 127); }

// Grey at frame 0; the red angle carries pi twice.
static void cycle_ring_palette(double t)
{
    for (int i = 0; i < 20; i++) {
        double base = (double)i / 20 * 256 * ring_pi;
        ring_palette[i].r = colour_byte(colour_rates[0] * ring_pi * t * ring_pi + base);
        ring_palette[i].g = colour_byte(t * colour_rates[1] * ring_pi + base);
        ring_palette[i].b = colour_byte(t * colour_rates[2] * ring_pi + base);
    }
}

// A screen that cannot be locked keeps its pixels; the frame still sets colours and presents.
void draw_rings_frame(void)
{
    double t = (double)frame_count;
    cycle_ring_palette(t);
    SDL_SetColors(screen, ring_palette, 0, 20);
    if (SDL_LockSurface(screen) == 0) {
        double position[6];
        for (int k = 0; k < 6; k++)
            position[k] = (sin(t * window_rates[k]) + 1) * 0.5;
        compose_rings(screen, position[0], position[1], position[2], position[3], position[4],
                      position[5], ring_map);
        SDL_UnlockSurface(screen);
    }
    present_screen();
}

static const uint8_t *window_start(const uint8_t *map, double column, double row)
{
    int column_offset = (int)(column * window_width);  // 0..1600
    int row_offset = (int)(row * window_height);        // 0..600
    return map + (size_t)row_offset * ring_map_width + (size_t)column_offset;
}

// Positions in [0, 1]; writes the first 1600 bytes of each of the first 600 rows. The three
// windows are four streams with row jumps, so each cache line of the windows' next row is
// asked for while this row is summed.
void compose_rings(SDL_Surface *surface, double column1, double row1, double column2, double row2,
                   double column3, double row3, const uint8_t *map)
{
    const uint8_t *w1 = window_start(map, column1, row1);
    const uint8_t *w2 = window_start(map, column2, row2);
    const uint8_t *w3 = window_start(map, column3, row3);
    uint8_t *pixels = (uint8_t *)surface->pixels;
    uint16_t pitch = surface->pitch;
    constexpr int line = 64;  // bytes of a cache line; 1600 is 25 of them
    for (int s = 0; s < window_height; s++) {
        uint8_t *__restrict out = pixels + (size_t)s * pitch;
        const uint8_t *a = w1 + (size_t)s * ring_map_width;
        const uint8_t *b = w2 + (size_t)s * ring_map_width;
        const uint8_t *c = w3 + (size_t)s * ring_map_width;
        size_t next = s + 1 < window_height ? ring_map_width : 0;  // never past the last row
        for (int x = 0; x < window_width; x += line) {
            __builtin_prefetch(a + next + x);
            __builtin_prefetch(b + next + x);
            __builtin_prefetch(c + next + x);
            for (int k = x; k < x + line; k++)
                out[k] = (uint8_t)(a[k] + b[k] + c[k]);
        }
    }
}
