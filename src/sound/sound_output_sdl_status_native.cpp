// SDL's audio status on Linux: SDL 1.2 (sdl12-compat) goes on saying an output plays after its
// server has gone; SDL 2 below it knows.
#include <SDL.h>
#include <dlfcn.h>

#include "sound/sound_internal.h"

bool sound_output_sdl_stopped(void)
{
    static int (*status)(void) = [] {
        void *sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        return sdl2 ? (int (*)(void))dlsym(sdl2, "SDL_GetAudioStatus") : nullptr;
    }();
    return status && status() == SDL_AUDIO_STOPPED;
}
