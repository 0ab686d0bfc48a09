// Show: brings the pieces up in their fixed order, ending with the one present that makes
// the opening picture visible as the music starts.
#include "driver/show.h"

#include <cstdlib>
#include <ctime>

#include "driver/display.h"
#include "effects/rings.h"
#include "media/music.h"
#include "media/pictures.h"

void start_show(void) { start_show_seeded((unsigned)time(nullptr)); }

void start_show_seeded(unsigned seed)
{
    srand(seed);
    prepare_rings();
    init_video();
    open_music();
    load_opening_picture("data/nuv001.nuv");
    load_picture("data/nuv002.nuv");
    play_music();
    present_screen();
}
