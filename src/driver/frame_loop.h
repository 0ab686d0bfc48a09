// Frame loop: takes the events, steps the timeline and counts the frames until a quit.
#pragma once
#include <cstdint>

extern int32_t frame_count;
extern bool quit_requested;

void take_events(void);
void count_frame(void);
void run_frame_loop(void);
