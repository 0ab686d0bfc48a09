// Display reach on Windows: classic SDL 1.2 takes its dummy driver only when asked for it, and
// there is no Wayland to avoid. Its GDI presents do not wait for the display's refresh: the show
// paces them itself (present_pace_windows.cpp).
#include "platform/display_reach.h"

#include <cstdlib>
#include <cstring>

bool no_display_reached(void) { return false; }

void avoid_seatless_wayland(void) {}

// The same setting as on Linux: "0" (as the capture sets it) presents at once.
bool ask_for_vsync(void)
{
    const char *sync = getenv("SDL12COMPAT_SYNC_TO_VBLANK");
    return !sync || strcmp(sync, "0") != 0;
}
