// Start-up guard in the page: the browser's canvas answers the video mode at once, and the page
// ends with its tab.
#include "platform/start_up_guard.h"

void guard_start_up(void) {}
void start_up_guarded_end(void) {}
void watch_video_mode(void (*)(int)) {}
void video_mode_answered(void) {}
