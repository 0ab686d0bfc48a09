// Display reach on Windows: classic SDL 1.2 takes its dummy driver only when asked for it, there
// is no Wayland to avoid, and its GDI output has no refresh to wait for.
#include "platform/display_reach.h"

bool no_display_reached(void) { return false; }

void avoid_seatless_wayland(void) {}

// GDI's presents do not wait, but what they bring is seen at the desktop's next refresh.
bool ask_for_vsync(void) { return true; }
