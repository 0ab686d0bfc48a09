// Show: the start-up order of the whole show, up to the first pass of the frame loop, and its run
// from there to the music stopped.
#pragma once

void start_show(void);             // seeded with the current time
void start_show_seeded(unsigned seed);  // the same start-up with a chosen random seed
// The frame loop until a quit is asked for, then the music stopped and closed.
void play_show(void);
