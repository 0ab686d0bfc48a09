// Palette ramp: entries first..last of the physical palette run from one colour to the other.
// The running values are extended precision (a 64-bit significand) and advance only by adding
// the step, so the rounding of each addition carries into the later entries (0..9 black to white
// ends at 254).
#include "effects/palette_ramp.h"

#include <cstdlib>

#include "effects/extended_real.h"

static Uint8 truncated_byte(extended_real value) { return (Uint8)(int16_t)extended_truncated(value); }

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
    extended_real step_r = extended_quotient(to->r - from->r, n);
    extended_real step_g = extended_quotient(to->g - from->g, n);
    extended_real step_b = extended_quotient(to->b - from->b, n);
    extended_real r = extended_from_int(from->r), g = extended_from_int(from->g), b = extended_from_int(from->b);
    for (int32_t i = 0; i <= n; i++) {
        table[i].r = truncated_byte(r);
        table[i].g = truncated_byte(g);
        table[i].b = truncated_byte(b);
        r = extended_sum(r, step_r);
        g = extended_sum(g, step_g);
        b = extended_sum(b, step_b);
    }
    SDL_SetPalette(surface, SDL_PHYSPAL, table, first, n + 1);
    free(table);
}
