// Pixels of a 16-bit surface, addressed by its pitch.
#include "support/screen_pixels.h"

#include <random>

uint16_t screen_pixel(SDL_Surface *surface, bitmap_colour colour)
{
    // On a 5-6-5 surface pure red (255, 0, 0) gives 0xf800, so the cast loses nothing.
    return (uint16_t)SDL_MapRGB(surface->format, colour.r, colour.g, colour.b);
}

uint16_t pixel_at(SDL_Surface *surface, int x, int y)
{
    // The pitch counts bytes, so the row is found before the cast to 16-bit pixels; x and y must
    // lie within the surface.
    return ((uint16_t *)((uint8_t *)surface->pixels + (size_t)y * surface->pitch))[x];
}

SDL_Surface *random_screen(unsigned seed)
{
    SDL_Surface *surface = SDL_CreateRGBSurface(0, 800, 600, 16, 0xf800, 0x07e0, 0x001f, 0);
    if (!surface)
        return nullptr;
    std::mt19937 random(seed);
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++)
            ((uint16_t *)((uint8_t *)surface->pixels + (size_t)y * surface->pitch))[x] = (uint16_t)random();
    return surface;
}
