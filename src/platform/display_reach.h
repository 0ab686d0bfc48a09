// Display reach: whether the display library found a display a person can see, and whether the
// Wayland compositor it would take can start it at all.
#pragma once

// True when no driver was chosen and the library fell back to one that shows nothing.
bool no_display_reached(void);

// Before the display library starts: a Wayland compositor that it would take but that has no
// seat is left for the X server when DISPLAY is set; without one the show ends with status 1.
void avoid_seatless_wayland(void);

// Before the display library starts: presents follow the display's refresh unless the user says
// otherwise (where the library has that choice); the frame loop itself never waits. True when
// what a present brings is seen at the display's next refresh.
bool ask_for_vsync(void);
