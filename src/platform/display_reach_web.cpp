// Display reach in a browser: a page always has its canvas to show the screen on.
#include "platform/display_reach.h"

bool no_display_reached(void) { return false; }

// The browser shows a frame at its own refresh, and the page's clock is read as it paints.
bool ask_for_vsync(void) { return false; }
