// Picture: each band of rows converted by the core that takes it; fitting into a larger frame
// is the scaler's, which bands its own two steps.
#include "capture/picture.h"

#include "capture/bands.h"
#include "capture/convert.h"
#include "capture/scale.h"
#include "driver/display.h"

// Turns the screen into frames for the output: RGB for capture_mkv, otherwise YUV420P, scaled when
// the requested size differs from the screen's. picture_open prepares the scaler if the sizes
// differ, picture_new allocates a frame, and picture_draw refills it from the screen's current
// content.
static bool sized(const capture_options &options) { return options.width != screen->w || options.height != screen->h; }

bool picture_open(const capture_options &options)
{
    return !sized(options) || scale_open(screen->w, screen->h, options.width, options.height,
                                            capture_frame_is_hd(options));
}

AVFrame *picture_new(const capture_options &options)
{
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->format = options.format == capture_mkv ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P;
    frame->width = options.width;
    frame->height = options.height;
    // av_frame_free also sets frame to null, so a failed allocation returns null below.
    if (av_frame_get_buffer(frame, 32) < 0)
        av_frame_free(&frame);
    else if (frame->format == AV_PIX_FMT_YUV420P)
        scale_black_frame(frame);
    return frame;
}

static void rgb_band(int first, int end, int, void *frame)
{
    screen_rows_to_rgb32(screen, first, end, ((AVFrame *)frame)->data[0], ((AVFrame *)frame)->linesize[0]);
}

static void yuv_band(int first, int end, int, void *frame)
{
    screen_rows_to_yuv(screen, first, end, ((AVFrame *)frame)->data, ((AVFrame *)frame)->linesize);
}

bool picture_draw(const capture_options &options, AVFrame *frame)
{
    // A buffer still referenced elsewhere, by an encoder for instance, is replaced here so that
    // drawing cannot change it.
    if (av_frame_make_writable(frame) < 0)
        return false;
    // Two rows share one chroma row in YUV420P, hence the 2 for yuv_band where RGB passes 1.
    if (options.format == capture_mkv)
        bands_run(screen->h, 1, rgb_band, frame);
    else if (!sized(options))
        bands_run(screen->h, 2, yuv_band, frame);
    else
        scale_screen(screen, frame);
    return true;
}

void picture_close(void) { scale_close(); }
