// A frame of the show's own interference rings, composed off-screen by the effect's own code.
#include "ring_frame.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "dither.h"
#include "effects/rings.h"
#include "show_state.h"

rgb ring_colour(int sum)
{
    uint8_t bytes[2] = {(uint8_t)sum, (uint8_t)sum};
    uint16_t v;
    memcpy(&v, bytes, 2);
    return screen_colour_value(pixel_screen_colour(v));
}

bool draw_ring_frame(canvas &c, const double positions[6])
{
    // The effect writes bytes; the 16-bit pixels they make are read in the machine's order, as
    // the screen reads them.
    SDL_Surface *frame = SDL_CreateRGBSurface(SDL_SWSURFACE, c.w, c.h, screen_bits, 0xf800, 0x07e0, 0x001f, 0);
    uint8_t *map = (uint8_t *)malloc(ring_map_bytes);
    bool ok = frame && map && c.w == screen_width && c.h == screen_height;  // the effect's window, all of it written
    if (ok) {
        build_ring_map(map);
        compose_rings(frame, positions[0], positions[1], positions[2], positions[3], positions[4], positions[5], map);
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                uint16_t v;
                memcpy(&v, (const uint8_t *)frame->pixels + (size_t)y * frame->pitch + 2 * x, 2);
                c.at(x, y) = screen_colour_value(pixel_screen_colour(v));
            }
    }
    free(map);
    SDL_FreeSurface(frame);
    return ok;
}
