// Presents on a display: every present of the show goes to the display library (SDL_Flip,
// SDL_UpdateRect), waits for the display's refresh where the library does not wait for it
// itself, and is counted for the present lead.
#include "driver/display.h"
#include "platform/present_pace.h"

static void before_present(void)
{
    if (presents_follow_refresh)
        pace_before_present();
}

static void after_present(void)
{
    if (presents_follow_refresh)
        pace_after_present();
    presents_made++;
}

void present_screen(void)
{
    before_present();
    SDL_Flip(screen);
    after_present();
}

void present_rect(SDL_Surface *surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    before_present();
    SDL_UpdateRect(surface, x, y, w, h);
    after_present();
}
