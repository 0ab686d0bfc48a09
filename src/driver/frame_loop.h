// Frame loop: takes the events, steps the timeline and counts the frames until a quit.
#pragma once
#include "show_state.h"  // frame_count

extern bool quit_requested;

void take_events(void);
void count_frame(void);
void begin_frame_loop(void);  // no quit asked for, the timeline and the present lead at their start
void frame_pass(void);        // events, one timeline step, the count, the pass timed
void run_frame_loop(void);
int64_t pass_clock_ns(void);  // ns of the monotonic clock that times the passes
