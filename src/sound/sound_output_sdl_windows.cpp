// SDL's output on Windows: classic SDL 1.2 is itself the library below, and its output thread
// stops the device (the status drops to stopped) when DirectSound or waveout fails. Its drivers
// print nothing of their own.
#include <SDL.h>

#include "sound/sound_output_sdl.h"

bool sound_output_sdl_stopped(void) { return SDL_GetAudioStatus() == SDL_AUDIO_STOPPED; }

void sound_output_sdl_quiet(void) {}
