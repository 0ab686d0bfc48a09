// Scale by repeat: the library's resample of the whole-pixel enlargement (8-bit RGB to studio
// YUV 4:2:0, bilinear, bit-exact), worked out on the screen's own pixels and rows, byte for
// byte the library's pictures, without making the enlargement.
#pragma once
#include <SDL.h>

extern "C" {
#include <libavutil/frame.h>
}

#include "capture/scale.h"

// False for a geometry this does not cover; the library's resample does it then.
bool repeat_open(int screen_w, int screen_h, const scale_fit &fit, bool bt709);
// Fills fit's place in frame, YUV 4:2:0, in bands of rows (bands.h).
void repeat_screen(SDL_Surface *screen, AVFrame *frame);
void repeat_close(void);
