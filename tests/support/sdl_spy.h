// Records of the display library's present and palette calls made by the code under test.
#pragma once
#include <SDL.h>

#include <vector>

struct palette_call {
    int flags;             // -1 for SDL_SetColors
    int first;
    const SDL_Color *passed;  // the caller's own array
    std::vector<SDL_Color> colours;
};

struct sdl_spy {
    int flips = 0;
    std::vector<SDL_Rect> updates;
    std::vector<palette_call> palettes;
    void reset() { *this = sdl_spy(); }
};

extern sdl_spy spy;
