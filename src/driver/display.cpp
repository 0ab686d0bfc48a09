// Display: starts SDL's video, sets the full-screen mode and presents the screen.
// Failing to start or to set the mode ends the program with status 1.
#include "driver/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

SDL_Surface *screen;

constexpr int screen_width = 800;
constexpr int screen_height = 600;
constexpr int screen_bits = 16;

// Presents follow the display's refresh unless the user says otherwise; the frame loop itself
// never waits.
static void ask_for_vsync(void) { setenv("SDL12COMPAT_SYNC_TO_VBLANK", "1", 0); }

#ifdef __EMSCRIPTEN__
static bool no_display_reached(void) { return false; }  // a page in a browser always has its canvas
#else
static bool user_chose_a_driver(void)
{
    const char *driver = getenv("SDL_VIDEODRIVER");
    return driver && *driver;
}

// The display library falls back to a driver that shows nothing when it reaches no display;
// unless the user asked for one of those, the show would then run unseen.
static bool no_display_reached(void)
{
    char name[32] = "";
    if (user_chose_a_driver() || !SDL_VideoDriverName(name, (int)sizeof name))
        return false;
    return strcmp(name, "offscreen") == 0 || strcmp(name, "dummy") == 0;
}
#endif

static void fail_to_start(const char *reason)
{
    printf("Unable to init SDL: %s\n", reason);
    exit(1);
}

void init_video(void)
{
    ask_for_vsync();
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        fail_to_start(SDL_GetError());
    if (no_display_reached()) {
        SDL_Quit();
        fail_to_start("no display found (neither DISPLAY nor WAYLAND_DISPLAY leads to one)");
    }
    atexit(SDL_Quit);
    screen = SDL_SetVideoMode(screen_width, screen_height, screen_bits, SDL_FULLSCREEN | SDL_HWPALETTE);
    if (!screen) {
        printf("OKU FRYS! 800x600 video: %s\n", SDL_GetError());
        exit(1);
    }
    SDL_FillRect(screen, nullptr, 0);  // black: the display library leaves new pixels unset
    SDL_EventState(SDL_ACTIVEEVENT, SDL_IGNORE);
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    SDL_ShowCursor(SDL_DISABLE);
}

void present_screen(void) { SDL_Flip(screen); }
