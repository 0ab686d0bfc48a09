// Presents in the capture: nobody watches the off-screen display, so the show's SDL_Flip and
// SDL_UpdateRect calls (wrapped at link time, -Wl,--wrap) do nothing. The show calls them as
// always; the frames are read straight from the screen's memory.
#include <SDL.h>

extern "C" int __wrap_SDL_Flip(SDL_Surface *) { return 0; }
extern "C" void __wrap_SDL_UpdateRect(SDL_Surface *, Sint32, Sint32, Uint32, Uint32) {}
