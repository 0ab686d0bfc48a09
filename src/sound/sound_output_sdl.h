// SDL's audio output (sound_output_sdl.cpp), on each platform's twin below it
// (sound_output_sdl_linux.cpp, sound_output_sdl_windows.cpp).
#pragma once
#include "sound/sound_output.h"

extern const sound_output_ops sound_output_sdl;
// SDL's output takes whichever driver SDL_AUDIODRIVER names, or SDL's own choice.
bool sound_output_sdl_wanted(void);
// Whether the library below SDL 1.2 says its output has stopped (the server went away): SDL 2
// under sdl12-compat on Linux, SDL 1.2 itself on Windows.
bool sound_output_sdl_stopped(void);
// Keeps the libraries below SDL's audio from printing their own errors, before it starts.
void sound_output_sdl_quiet(void);
