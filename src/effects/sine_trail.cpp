// Sine trail: draws one wave across the screen, one pixel a column, then lowers every raw
// 16-bit pixel above 1 by one, so earlier waves fade out over 408 calls.
#include "effects/sine_trail.h"

#include "driver/display.h"
#include "effects/trail_fade.h"
#include "show_state.h"

#include <cmath>

int32_t trail_swing = 0;       // 0..4000 and back, one step a call
bool trail_rising = true;
float trail_amplitude = 0;     // stored as float: every store rounds
float trail_phase = 0;         // stored as float: every store rounds
int32_t trail_row = 0;

constexpr int trail_rows = screen_height;

static void step_swing(void)
{
    trail_swing += trail_rising ? 1 : -1;
    if (trail_swing == 4000)
        trail_rising = false;
    else if (trail_swing == 0)
        trail_rising = true;
}

// Rows 70..529 on an 800-wide screen: 300 + amplitude * (180 + 50 * sine).
static void draw_wave(uint16_t *pixels, int width)
{
    for (int c = 0; c < width; c++) {
        double sum = (double)trail_phase + 1;
        trail_phase = (float)sum;
        double s = sin(sum * 0.009);
        double value = 300 + 180 * (double)trail_amplitude + (50 * (double)trail_amplitude) * s;
        trail_row = (int32_t)value;
        pixels[(size_t)trail_row * (size_t)width + (size_t)c] = trail_colour;
    }
}

// A screen that cannot be locked is left alone: no step, no drawing, no update.
void draw_sine_trail(SDL_Surface *surface)
{
    if (SDL_LockSurface(surface) < 0)
        return;
    uint16_t *pixels = (uint16_t *)surface->pixels;
    int width = surface->pitch >> 1;  // W: pixels a row, from the pitch
    step_swing();
    trail_amplitude = (float)sin(trail_swing * 0.01);
    trail_phase = (float)((0.000092 * (double)trail_amplitude) * (double)trail_phase);
    draw_wave(pixels, width);
    fade_pixels(pixels, (size_t)width * trail_rows);  // one run over all elements, not row by row
    SDL_UnlockSurface(surface);
    present_rect(surface, 0, 0, (Uint32)width, trail_rows);
}
