// Scale: the screen fitted into a video frame of another size, aspect kept, black bars around.
#pragma once
#include <SDL.h>

extern "C" {
#include <libavutil/frame.h>
}

struct scale_fit {
    int x, y, w, h;  // the picture's place in the frame; all even
    int factor;      // the whole-pixel upscale before the smooth resample
};

scale_fit fit_screen(int screen_w, int screen_h, int frame_w, int frame_h);
// bt709: the HD matrix, else BT.601; studio range either way. Takes the bands of bands_start.
// The resample is the library's (library_only, the reference the tests hold the other to) or,
// for the geometries it covers, the same bytes worked out on the screen's own pixels.
bool scale_open(int screen_w, int screen_h, int frame_w, int frame_h, bool bt709, bool library_only = false);
bool scale_by_repeat(void);  // true when the open scale works on the screen's own pixels
// Draws the bars of a YUV 4:2:0 frame once; scale_screen fills only the picture.
void scale_black_frame(AVFrame *frame);
void scale_screen(SDL_Surface *screen, AVFrame *frame);
void scale_close(void);
