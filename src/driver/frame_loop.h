// Frame loop: takes the events, steps the timeline and counts the frames until a quit.
#pragma once
#include "show_state.h"  // frame_count

extern bool quit_requested;

void take_events(void);
void count_frame(void);
void begin_frame_loop(void);  // no quit asked for, the timeline at its start
void frame_pass(void);        // events, one timeline step, the count
void run_frame_loop(void);
