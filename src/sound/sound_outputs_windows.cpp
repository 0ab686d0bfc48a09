// The outputs the keeper tries on Windows, in order: WASAPI's shared-mode stream unless
// SDL_AUDIODRIVER asks for another driver (its clock tells the device's own position, SDL 1.2's
// outputs do not), else SDL 1.2's DirectSound or waveout.
#include "sound/sound_output.h"
#include "sound/sound_output_sdl.h"
#include "sound/sound_output_wasapi.h"

const sound_output_choice sound_outputs[] = {
    {&sound_output_wasapi, sound_wasapi_wanted},
    {&sound_output_sdl, sound_output_sdl_wanted},
};
const int sound_output_count = sizeof sound_outputs / sizeof sound_outputs[0];
