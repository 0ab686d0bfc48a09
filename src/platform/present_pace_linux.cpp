// Present pacing on Linux: sdl12-compat's presents wait for the display's refresh themselves
// (display_reach_linux.cpp asks for it), so nothing is added around them.
#include "platform/present_pace.h"

void prepare_present_pace(void) {}
void pace_before_present(void) {}
void pace_after_present(void) {}
