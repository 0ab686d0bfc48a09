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
bool scale_open(int screen_w, int screen_h, int frame_w, int frame_h, bool bt709);
// Draws the bars of a YUV 4:2:0 frame once; scale_screen fills only the picture.
void scale_black_frame(AVFrame *frame);
void scale_screen(SDL_Surface *screen, AVFrame *frame);
void scale_close(void);
