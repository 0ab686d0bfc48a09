// Show: the start-up order of the whole show, up to the first pass of the frame loop.
#pragma once

void start_show(void);
