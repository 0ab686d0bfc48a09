// The show's entry point: start up, run the frame loop until a quit, stop the music.
#include "driver/frame_loop.h"
#include "driver/show.h"
#include "media/music.h"
#include "platform/display_reach.h"
#include "platform/start_folder.h"

int main(int, char **)
{
    choose_start_folder();
    avoid_seatless_wayland();
    start_show();
    run_frame_loop();
    stop_music();
    return 0;
}
