// Start-up guard on Windows: a console's Ctrl-C and a closed window end the process at any
// moment there, and no window manager stands between the video mode and the display.
#include "platform/start_up_guard.h"

void guard_start_up(void) {}
void start_up_guarded_end(void) {}
void watch_video_mode(void (*)(int)) {}
void video_mode_answered(void) {}
