// Display reach: whether the display library found a display a person can see.
#pragma once

// True when no driver was chosen and the library fell back to one that shows nothing.
bool no_display_reached(void);
