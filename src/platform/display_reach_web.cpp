// Display reach in a browser: a page always has its canvas to show the screen on.
#include "platform/display_reach.h"

bool no_display_reached(void) { return false; }
