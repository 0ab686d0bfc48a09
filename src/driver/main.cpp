// The show's entry point: start up, run the frame loop until a quit, stop the music, and end
// without waiting for an audio output that does not answer (program_end.cpp).
#include <SDL.h>  // on Windows it declares main as the SDL_main that SDL's own entry point calls

#include "driver/program_end.h"
#include "driver/show.h"
#include "platform/display_reach.h"
#include "platform/start_folder.h"
#include "platform/start_up_guard.h"

int main(int, char **)
{
    guard_start_up();
    choose_start_folder();
    avoid_seatless_wayland();
    start_show();
    start_up_guarded_end();
    play_show();
    return end_program(0);
}
