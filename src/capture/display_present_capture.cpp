// Presents in the capture: nobody watches the off-screen display, so a present brings nothing
// to it and waits for nothing; it is counted as every present is. The frames are read straight
// from the screen's memory.
#include "driver/display.h"

void present_screen(void) { presents_made++; }

void present_rect(SDL_Surface *, Sint32, Sint32, Uint32, Uint32) { presents_made++; }
