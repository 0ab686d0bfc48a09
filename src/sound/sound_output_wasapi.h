// WASAPI's output (sound_output_wasapi.cpp, Windows).
#pragma once
#include "sound/sound_output.h"

// For the environment's default audio driver or SDL_AUDIODRIVER=wasapi: SDL_AUDIODRIVER=dsound,
// waveout, disk or dummy leaves the music to SDL 1.2's output.
extern const sound_output_ops sound_output_wasapi;
bool sound_wasapi_wanted(void);
