// Display: opens the 800x600 full-screen 16-bit display and sets the screen (show_state.h).
#pragma once
#include "show_state.h"  // screen

// Set by init_video: presents end at a refresh of the display, whose timing the present lead
// (present_lead.h) counts on.
extern bool presents_follow_refresh;

// Every present of the show, counted: it goes to the display library (SDL_Flip, SDL_UpdateRect),
// paced to the display's refresh where the library does not wait for it (present_pace.h). It
// wraps past 2^32 - 1: the count between two moments is their difference.
extern uint32_t presents_made;

void init_video(void);
void present_screen(void);  // the whole screen
void present_rect(SDL_Surface *surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
void repaint_screen(void);  // the display asked for it: the screen presented again, unchanged
