// SDL's output on Linux: what SDL 1.2 (sdl12-compat) does not tell, SDL 2 below it does, and
// ALSA, which SDL falls back to, is kept from writing its own errors on the terminal.
#include <SDL.h>
#include <dlfcn.h>

#include "sound/sound_output_sdl.h"

// SDL 1.2 goes on saying an output plays after its server has gone; SDL 2 knows.
bool sound_output_sdl_stopped(void)
{
    static int (*status)(void) = [] {
        void *sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        return sdl2 ? (int (*)(void))dlsym(sdl2, "SDL_GetAudioStatus") : nullptr;
    }();
    return status && status() == SDL_AUDIO_STOPPED;
}

static void alsa_says_nothing(const char *, int, const char *, int, const char *, ...) {}

// alsa-lib prints every failure of its own (no card: "Unknown PCM default" and seven lines
// before it) unless it is given a handler; the show says what matters itself. The library is
// loaded here as SDL would load it, and stays loaded, so SDL's use of it keeps the handler.
void sound_output_sdl_quiet(void)
{
    static bool done = [] {
        void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        using handler = void (*)(const char *, int, const char *, int, const char *, ...);
        auto set_handler = alsa ? (int (*)(handler))dlsym(alsa, "snd_lib_error_set_handler") : nullptr;
        if (set_handler)
            set_handler(alsa_says_nothing);
        return true;
    }();
    (void)done;
}
