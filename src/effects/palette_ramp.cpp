// Palette ramp: entries first..last of the physical palette run from one colour to the other.
// The running values are extended precision and advance only by adding the step, so the
// rounding of each addition carries into the later entries (0..9 black to white ends at 254).
#include "effects/palette_ramp.h"

#include <cstdlib>

static Uint8 truncated_byte(long double value) { return (Uint8)(int16_t)value; }

void ramp_palette(SDL_Surface *surface, int32_t first, int32_t last, SDL_Color *from, SDL_Color *to)
{
    int32_t n = last - first;
    if (n == 0) {
        SDL_SetPalette(surface, SDL_PHYSPAL, from, first, 1);
        return;
    }
    SDL_Color *table = (SDL_Color *)malloc(sizeof(SDL_Color) * ((size_t)n + 1));
    if (!table)
        return;  // nothing to hand over
    long double step_r = (long double)(to->r - from->r) / n;
    long double step_g = (long double)(to->g - from->g) / n;
    long double step_b = (long double)(to->b - from->b) / n;
    long double r = from->r, g = from->g, b = from->b;
    for (int32_t i = 0; i <= n; i++) {
        table[i].r = truncated_byte(r);
        table[i].g = truncated_byte(g);
        table[i].b = truncated_byte(b);
        r += step_r;
        g += step_g;
        b += step_b;
    }
    SDL_SetPalette(surface, SDL_PHYSPAL, table, first, n + 1);
    free(table);
}
