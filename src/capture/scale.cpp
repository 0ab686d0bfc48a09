// Scale: "sharp bilinear". The screen is first enlarged by a whole number with each pixel
// repeated (every source pixel the same width), to at least the fitted size, and then
// resampled bilinearly to that size, so a pixel's edge blurs by at most one output pixel.
// The enlargement is 8-bit RGB (widened as the lossless output is): the library converts it
// to YUV far faster than 5-6-5.
#include "capture/scale.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "capture/convert.h"

static scale_fit scale_place;
static SwsContext *scale_context;
static std::vector<uint32_t> scale_small;  // the screen as 0x00RRGGBB
static std::vector<uint32_t> scale_big;    // its whole-pixel enlargement
static int scale_big_w, scale_big_h;

scale_fit fit_screen(int screen_w, int screen_h, int frame_w, int frame_h)
{
    scale_fit fit;
    if ((int64_t)frame_w * screen_h >= (int64_t)frame_h * screen_w) {  // bars left and right
        fit.h = frame_h;
        fit.w = (int)((int64_t)frame_h * screen_w / screen_h) & ~1;
    } else {
        fit.w = frame_w;
        fit.h = (int)((int64_t)frame_w * screen_h / screen_w) & ~1;
    }
    fit.x = (frame_w - fit.w) / 2 & ~1;
    fit.y = (frame_h - fit.h) / 2 & ~1;
    int by_w = (fit.w + screen_w - 1) / screen_w, by_h = (fit.h + screen_h - 1) / screen_h;
    fit.factor = by_w > by_h ? by_w : by_h;
    return fit;
}

bool scale_open(int screen_w, int screen_h, int frame_w, int frame_h, bool bt709)
{
    scale_place = fit_screen(screen_w, screen_h, frame_w, frame_h);
    scale_big_w = screen_w * scale_place.factor;
    scale_big_h = screen_h * scale_place.factor;
    scale_small.assign((size_t)screen_w * screen_h, 0);
    scale_big.assign((size_t)scale_big_w * scale_big_h, 0);
    // Bit-exact: the same frames on every machine, whatever SIMD the library picks.
    scale_context = sws_getContext(scale_big_w, scale_big_h, AV_PIX_FMT_0RGB32, scale_place.w, scale_place.h,
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr,
                                   nullptr, nullptr);
    if (!scale_context)
        return false;
    const int *matrix = sws_getCoefficients(bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    sws_setColorspaceDetails(scale_context, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
    return true;
}

void scale_black_frame(AVFrame *frame)
{
    for (int plane = 0; plane < 3; plane++) {
        int rows = plane ? frame->height / 2 : frame->height;
        memset(frame->data[plane], plane ? 128 : 16, (size_t)frame->linesize[plane] * rows);
    }
}

// Each screen row widened once, then copied down factor - 1 times.
static void enlarge(SDL_Surface *screen)
{
    int k = scale_place.factor;
    screen_to_rgb32(screen, (uint8_t *)scale_small.data(), screen->w * 4);
    for (int row = 0; row < screen->h; row++) {
        const uint32_t *src = &scale_small[(size_t)row * screen->w];
        uint32_t *out = &scale_big[(size_t)row * k * scale_big_w];
        for (int col = 0; col < screen->w; col++)
            for (int i = 0; i < k; i++)
                out[col * k + i] = src[col];
        for (int i = 1; i < k; i++)
            memcpy(out + (size_t)i * scale_big_w, out, (size_t)scale_big_w * 4);
    }
}

void scale_screen(SDL_Surface *screen, AVFrame *frame)
{
    enlarge(screen);
    const uint8_t *src[1] = {(const uint8_t *)scale_big.data()};
    const int src_stride[1] = {scale_big_w * 4};
    uint8_t *dst[3];
    for (int plane = 0; plane < 3; plane++) {
        int shift = plane ? 1 : 0;
        dst[plane] = frame->data[plane] + (size_t)(scale_place.y >> shift) * frame->linesize[plane] +
                     (scale_place.x >> shift);
    }
    sws_scale(scale_context, src, src_stride, 0, scale_big_h, dst, frame->linesize);
}

void scale_close(void)
{
    sws_freeContext(scale_context);
    scale_context = nullptr;
    scale_small = {};
    scale_big = {};
}
