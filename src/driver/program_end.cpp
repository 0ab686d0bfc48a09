// The end of a program that opens the audio device (program_end.h).
#include "driver/program_end.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "sound/sound.h"

int end_program(int status)
{
    if (!sound_release_output()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
