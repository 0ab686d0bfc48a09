// The outputs the keeper tries on Linux, in order: PipeWire's own stream where a PipeWire server
// can answer and SDL_AUDIODRIVER asks for no other driver (PipeWire tells when each frame is
// heard, SDL does not), else SDL's audio (PulseAudio alone, a server that is not PipeWire's, or
// SDL_AUDIODRIVER=pulseaudio on pipewire-pulse).
#include "sound/sound_output.h"
#include "sound/sound_output_pipewire.h"
#include "sound/sound_output_sdl.h"

const sound_output_choice sound_outputs[] = {
    {&sound_output_pipewire, sound_pipewire_wanted},
    {&sound_output_sdl, sound_output_sdl_wanted},
};
const int sound_output_count = sizeof sound_outputs / sizeof sound_outputs[0];
