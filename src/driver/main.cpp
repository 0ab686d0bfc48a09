// The show's entry point: start up, run the frame loop until a quit, stop the music.
#include "driver/frame_loop.h"
#include "driver/show.h"
#include "media/music.h"
#include "platform/display_reach.h"

int main(int, char **)
{
    avoid_seatless_wayland();
    start_show();
    run_frame_loop();
    stop_music();
    return 0;
}
