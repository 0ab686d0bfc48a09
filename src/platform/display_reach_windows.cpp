// Display reach on Windows: classic SDL 1.2 takes its dummy driver only when asked for it, and
// there is no Wayland to avoid.
#include "platform/display_reach.h"

bool no_display_reached(void) { return false; }

void avoid_seatless_wayland(void) {}
