// Display: opens the 800x600 full-screen 16-bit display and sets the screen (show_state.h).
#pragma once
#include "show_state.h"  // screen

// Set by init_video: presents end at a refresh of the display, whose timing the present lead
// (present_lead.h) counts on.
extern bool presents_follow_refresh;

void init_video(void);
void present_screen(void);
