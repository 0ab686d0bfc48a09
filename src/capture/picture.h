// Picture: the screen as the output wants it, drawn in bands across the cores: converted to YUV
// at its own size, fitted into a larger frame, or as RGB for the lossless master.
#pragma once
#include "capture/capture.h"

extern "C" {
#include <libavutil/frame.h>
}

bool picture_open(const capture_options &options);  // after bands_start; false if it cannot scale
AVFrame *picture_new(const capture_options &options);  // a frame for the output, bars drawn; or null
bool picture_draw(const capture_options &options, AVFrame *frame);  // the screen into it
void picture_close(void);
