// Scale: "sharp bilinear". The screen is first enlarged by a whole number with each pixel
// repeated (every source pixel the same width), to at least the fitted size, and then
// resampled bilinearly to that size, so a pixel's edge blurs by at most one output pixel.
// The enlargement is 8-bit RGB (widened as the lossless output is): the library converts it
// to YUV far faster than 5-6-5. Both steps run in bands of rows, one a core: the enlargement in
// our bands, the resample in the library's own slice threads. Where scale_repeat covers the
// geometry, it gives the same bytes without the enlargement, in our bands.
#include "capture/scale.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "capture/bands.h"
#include "capture/convert.h"
#include "capture/scale_repeat.h"

static scale_fit scale_place;
static SwsContext *scale_context;
static std::vector<std::vector<uint32_t>> scale_rows;  // a band's screen row as 0x00RRGGBB
static AVFrame *scale_big;    // the whole-pixel enlargement, 0x00RRGGBB
static AVFrame *scale_place_frame;  // the output frame's picture area, bars left out
static SDL_Surface *scale_source;
static bool scale_repeats;  // the resample is scale_repeat's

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

bool scale_open(int screen_w, int screen_h, int frame_w, int frame_h, bool bt709, bool library_only)
{
    scale_close();
    scale_place = fit_screen(screen_w, screen_h, frame_w, frame_h);
    scale_repeats = !library_only && repeat_open(screen_w, screen_h, scale_place, bt709);
    if (scale_repeats)
        return true;
    scale_big = av_frame_alloc();
    scale_place_frame = av_frame_alloc();
    if (!scale_big || !scale_place_frame)
        return false;
    scale_big->format = AV_PIX_FMT_0RGB32;
    scale_big->width = screen_w * scale_place.factor;
    scale_big->height = screen_h * scale_place.factor;
    if (av_frame_get_buffer(scale_big, 64) < 0)
        return false;
    for (int i = 0; i < bands_count(); i++)
        scale_rows.emplace_back((size_t)screen_w);
    // Bit-exact: the same frames on every machine, whatever SIMD the library picks, and in
    // however many slices.
    scale_context = sws_alloc_context();
    if (!scale_context)
        return false;
    av_opt_set_int(scale_context, "srcw", scale_big->width, 0);
    av_opt_set_int(scale_context, "srch", scale_big->height, 0);
    av_opt_set_int(scale_context, "src_format", AV_PIX_FMT_0RGB32, 0);
    av_opt_set_int(scale_context, "dstw", scale_place.w, 0);
    av_opt_set_int(scale_context, "dsth", scale_place.h, 0);
    av_opt_set_int(scale_context, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(scale_context, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, 0);
    av_opt_set_int(scale_context, "threads", bands_count(), 0);
    if (sws_init_context(scale_context, nullptr, nullptr) < 0)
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

// Screen rows first..end - 1 widened, each pixel repeated factor times across and the row
// copied down factor - 1 times.
static void enlarge_band(int first, int end, int index, void *)
{
    int k = scale_place.factor, w = scale_source->w;
    uint32_t *small = scale_rows[index].data();
    for (int row = first; row < end; row++) {
        screen_rows_to_rgb32(scale_source, row, row + 1, (uint8_t *)small, 0);  // stride 0: row lands at small
        uint8_t *top = scale_big->data[0] + (size_t)row * k * scale_big->linesize[0];
        uint32_t *out = (uint32_t *)top;
        for (int col = 0; col < w; col++)
            for (int i = 0; i < k; i++)
                out[col * k + i] = small[col];
        for (int i = 1; i < k; i++)
            memcpy(top + (size_t)i * scale_big->linesize[0], top, (size_t)scale_big->width * 4);
    }
}

bool scale_by_repeat(void) { return scale_repeats; }

void scale_screen(SDL_Surface *screen, AVFrame *frame)
{
    if (scale_repeats) {
        repeat_screen(screen, frame);
        return;
    }
    scale_source = screen;
    bands_run(screen->h, 1, enlarge_band, nullptr);
    if (av_frame_ref(scale_place_frame, frame) < 0)
        return;
    for (int plane = 0; plane < 3; plane++) {
        int shift = plane ? 1 : 0;
        scale_place_frame->data[plane] += (size_t)(scale_place.y >> shift) * frame->linesize[plane] +
                                          (scale_place.x >> shift);
    }
    scale_place_frame->width = scale_place.w;
    scale_place_frame->height = scale_place.h;
    sws_scale_frame(scale_context, scale_place_frame, scale_big);
    av_frame_unref(scale_place_frame);
}

void scale_close(void)
{
    repeat_close();
    scale_repeats = false;
    sws_freeContext(scale_context);
    scale_context = nullptr;
    scale_rows.clear();
    av_frame_free(&scale_big);
    av_frame_free(&scale_place_frame);
}
