// Show: brings the pieces up in their fixed order, ending with the one present that makes
// the opening picture visible as the music starts; then runs the loop and stops the music.
#include "driver/show.h"

#include <cstdlib>
#include <ctime>

#include "driver/display.h"
#include "driver/frame_loop.h"
#include "effects/rings.h"
#include "media/data_root.h"
#include "media/music.h"
#include "media/pictures.h"

void start_show(void) { start_show_seeded((unsigned)time(nullptr)); }

void start_show_seeded(unsigned seed)
{
    srand(seed);
    prepare_rings();
    init_video();
    open_music();
    load_opening_picture(data_path("nuv001.nuv").c_str());
    load_picture(data_path("nuv002.nuv").c_str());
    play_music();
    present_screen();
}

void play_show(void)
{
    run_frame_loop();
    stop_music();
}
