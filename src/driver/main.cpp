// The show's entry point: start up, run the frame loop until a quit, stop the music, and end
// without waiting for an audio output that does not answer.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>

#include "driver/show.h"
#include "platform/display_reach.h"
#include "platform/start_folder.h"
#include "platform/start_up_guard.h"
#include "sound/sound.h"

// An audio output that does not answer is not waited for: the display is given back and the
// process ends here, before SDL's shutdown would wait for its audio thread, and that for the
// server, for good.
static int leave(int status)
{
    if (!sound_release_output()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        fflush(nullptr);
        _exit(status);
    }
    return status;
}

int main(int, char **)
{
    guard_start_up();
    choose_start_folder();
    avoid_seatless_wayland();
    start_show();
    start_up_guarded_end();
    play_show();
    return leave(0);
}
