// Palette ramp: sets a run of palette entries to an even ramp between two colours.
#pragma once
#include <SDL.h>
#include <cstdint>

void ramp_palette(SDL_Surface *surface, int32_t first, int32_t last, SDL_Color *from, SDL_Color *to);
