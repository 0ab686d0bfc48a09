// Progress: a bar with percentage, frames a second and time left on a terminal; a few plain
// lines when standard error is not one.
#pragma once
#include <cstdint>

void progress_start(int64_t total_frames);
void progress_update(int64_t done_frames);
void progress_end(void);  // ends the bar's line
