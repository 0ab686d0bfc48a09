// Display: opens the 800x600 full-screen 16-bit display and holds the screen surface.
#pragma once
#include <SDL.h>

extern SDL_Surface *screen;

void init_video(void);
void present_screen(void);
