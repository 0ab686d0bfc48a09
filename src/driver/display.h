// Display: opens the 800x600 full-screen 16-bit display and sets the screen (show_state.h).
#pragma once
#include "show_state.h"  // screen

void init_video(void);
void present_screen(void);
