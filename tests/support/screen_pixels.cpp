// Pixels of a 16-bit surface, addressed by its pitch.
#include "support/screen_pixels.h"

uint16_t screen_pixel(SDL_Surface *surface, bitmap_colour colour)
{
    return (uint16_t)SDL_MapRGB(surface->format, colour.r, colour.g, colour.b);
}

uint16_t pixel_at(SDL_Surface *surface, int x, int y)
{
    return ((uint16_t *)((uint8_t *)surface->pixels + (size_t)y * surface->pitch))[x];
}
