// Display: starts SDL's video and sets the full-screen mode; the presents are display_present.cpp's
// (the capture has a twin of its own).
// Failing to start or to set the mode ends the program with status 1.
#include "driver/display.h"

#include <cstdio>
#include <cstdlib>

#include "platform/display_reach.h"
#include "platform/present_pace.h"
#include "platform/start_up_guard.h"

// The window's name in task switchers; the desktop entry's StartupWMClass is the program's name.
static const char window_caption[] = "nuvdemo";

bool presents_follow_refresh;
uint32_t presents_made;

static void fail_to_start(const char *reason)
{
    printf("Unable to init SDL: %s\n", reason);
    exit(1);
}

// The display library is still inside the mode call: its shutdown would wait there as well.
static void video_mode_not_answered(int seconds)
{
    printf("OKU FRYS! 800x600 video: the display did not answer within %d s (a window manager holding the window?)\n",
           seconds);
    fflush(stdout);
    _Exit(1);
}

void init_video(void)
{
    presents_follow_refresh = ask_for_vsync();
    if (presents_follow_refresh)
        prepare_present_pace();
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        fail_to_start(SDL_GetError());
    if (no_display_reached()) {
        SDL_Quit();
        fail_to_start("no display found (neither DISPLAY nor WAYLAND_DISPLAY leads to one)");
    }
    atexit(SDL_Quit);
    watch_video_mode(video_mode_not_answered);
    screen = SDL_SetVideoMode(screen_width, screen_height, screen_bits, SDL_FULLSCREEN | SDL_HWPALETTE);
    video_mode_answered();
    if (!screen) {
        // The show's own message for a display that will not take its mode, kept word for word:
        // the demo's title ("OKU FRYS!") and the mode it asked for, then the library's reason.
        printf("OKU FRYS! 800x600 video: %s\n", SDL_GetError());
        exit(1);
    }
    SDL_WM_SetCaption(window_caption, window_caption);
    SDL_FillRect(screen, nullptr, 0);  // black: the display library leaves new pixels unset
    SDL_EventState(SDL_ACTIVEEVENT, SDL_IGNORE);
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    SDL_ShowCursor(SDL_DISABLE);
}

// A still scene presents once: what the display lost is given back from the screen as it is.
void repaint_screen(void) { present_screen(); }
