// Pixels of a 16-bit surface as a test reads them: at a place, or the pixel a colour becomes.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "support/bitmap_forms.h"

// The 16-bit screen pixel for a colour, as the 5-6-5 screen shows it.
uint16_t screen_pixel(SDL_Surface *surface, bitmap_colour colour);
uint16_t pixel_at(SDL_Surface *surface, int x, int y);
// A new 800x600 5-6-5 surface of random pixels from a seeded mt19937; null if SDL has no memory.
SDL_Surface *random_screen(unsigned seed);
