// Watches the display library's present and palette calls of the code under test: the linker
// sends every call of SDL_X to __wrap_SDL_X, which records it and passes it on.
#include "support/sdl_spy.h"

extern "C" {
int __real_SDL_Flip(SDL_Surface *);
void __real_SDL_UpdateRect(SDL_Surface *, Sint32, Sint32, Uint32, Uint32);
int __real_SDL_SetPalette(SDL_Surface *, int, SDL_Color *, int, int);
int __real_SDL_SetColors(SDL_Surface *, SDL_Color *, int, int);

int __wrap_SDL_Flip(SDL_Surface *surface)
{
    spy.flips++;
    return __real_SDL_Flip(surface);
}

void __wrap_SDL_UpdateRect(SDL_Surface *surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    spy.updates.push_back({(Sint16)x, (Sint16)y, (Uint16)w, (Uint16)h});
    __real_SDL_UpdateRect(surface, x, y, w, h);
}

int __wrap_SDL_SetPalette(SDL_Surface *surface, int flags, SDL_Color *colours, int first, int count)
{
    spy.palettes.push_back({flags, first, colours, std::vector<SDL_Color>(colours, colours + count)});
    return __real_SDL_SetPalette(surface, flags, colours, first, count);
}

int __wrap_SDL_SetColors(SDL_Surface *surface, SDL_Color *colours, int first, int count)
{
    spy.palettes.push_back({-1, first, colours, std::vector<SDL_Color>(colours, colours + count)});
    return __real_SDL_SetColors(surface, colours, first, count);
}
}

sdl_spy spy;
