// Display reach on a desktop: the display library falls back to a driver that shows nothing
// when it reaches no display; unless the user asked for one of those, the show would run unseen.
#include "driver/display_reach.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

static bool user_chose_a_driver(void)
{
    const char *driver = getenv("SDL_VIDEODRIVER");
    return driver && *driver;
}

bool no_display_reached(void)
{
    char name[32] = "";
    if (user_chose_a_driver() || !SDL_VideoDriverName(name, (int)sizeof name))
        return false;
    return strcmp(name, "offscreen") == 0 || strcmp(name, "dummy") == 0;
}
