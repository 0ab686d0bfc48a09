// The package test's eyes: waits until an X display shows a picture as the 16-bit screen would,
// or reads a video back and checks its frames, its opening picture and its sound.
//   installed_check screen DISPLAY PICTURE
//   installed_check video FILE FRAMES PICTURE
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/media_decode.h"
#include "support/x11.h"

static int check_screen(const std::string &display, const std::string &picture_path)
{
    image picture = load_picture_file(picture_path);
    if (picture.w == 0) {
        fprintf(stderr, "installed_check: cannot read the picture %s\n", picture_path.c_str());
        return 1;
    }
    double best = 0;
    std::string last = "nothing";
    bool seen = wait_for([&] {
        image shot = screenshot(display);
        double match = picture_match(shot, picture);
        best = match > best ? match : best;
        last = describe(shot);
        return match > 0.98;
    });
    if (!seen) {
        fprintf(stderr, "installed_check: waited for %s on %s; best match %.3f, last seen %s\n",
                picture_path.c_str(), display.c_str(), best, last.c_str());
        return 1;
    }
    printf("%s shows %s\n", display.c_str(), picture_path.c_str());
    return 0;
}

// The first frame's brightness beside the picture's, as BT.601 studio-range luma (the MP4's
// below 720 lines): mean difference in levels over every pixel.
static double luma_difference(const AVFrame *frame, const image &picture)
{
    if (frame->format != AV_PIX_FMT_YUV420P || frame->width != picture.w || frame->height != picture.h)
        return 255;
    double sum = 0;
    for (int y = 0; y < picture.h; y++)
        for (int x = 0; x < picture.w; x++) {
            uint32_t c = picture.at(x, y);
            double luma = 16 + 219 * (0.299 * (c >> 16) + 0.587 * (c >> 8 & 255) + 0.114 * (c & 255)) / 255;
            sum += fabs(frame->data[0][(size_t)y * frame->linesize[0] + x] - luma);
        }
    return sum / ((double)picture.w * picture.h);
}

// The loudest sample of an audio frame, 1 = full scale (float and 16-bit formats).
static double peak(const AVFrame *frame)
{
    AVSampleFormat format = (AVSampleFormat)frame->format;
    int planes = av_sample_fmt_is_planar(format) ? frame->ch_layout.nb_channels : 1;
    int count = frame->nb_samples * (planes == 1 ? frame->ch_layout.nb_channels : 1);
    double loudest = 0;
    for (int p = 0; p < planes; p++)
        for (int i = 0; i < count; i++) {
            AVSampleFormat packed = av_get_packed_sample_fmt(format);
            double v = packed == AV_SAMPLE_FMT_FLT ? ((const float *)frame->extended_data[p])[i]
                     : packed == AV_SAMPLE_FMT_S16 ? ((const int16_t *)frame->extended_data[p])[i] / 32768.0
                                                   : 0;
            loudest = fabs(v) > loudest ? fabs(v) : loudest;
        }
    return loudest;
}

// At the capture's default 60 frames a second: the frame times up to the last frame (a still
// stretch is coded once, its frame standing until the next one's time), the first one the
// opening picture, the sound as long as the video to within one AAC packet (1024 frames) and audible.
static int check_video(const std::string &path, long frames_expected, const std::string &picture_path)
{
    image picture = load_picture_file(picture_path);
    AVFormatContext *media = open_media(path);
    if (!media || picture.w == 0) {
        fprintf(stderr, "installed_check: cannot open %s or %s\n", path.c_str(), picture_path.c_str());
        return 1;
    }
    long frames = 0, samples = 0, rate = 0;
    double first_difference = 255, loudest = 0;
    bool decoded = decode_media(media, [&](const AVStream *stream, const AVFrame *frame) {
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (frames == 0)
                first_difference = luma_difference(frame, picture);
            frames = 1 + av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, 60});
            return;
        }
        samples += frame->nb_samples;
        rate = frame->sample_rate;
        double p = peak(frame);
        loudest = p > loudest ? p : loudest;
    });
    avformat_close_input(&media);
    double seconds = rate ? (double)samples / rate : 0, expected = frames_expected / 60.0;
    double slack = rate ? 1024.0 / rate : 0;
    printf("%s: %ld frames, the first %.1f luma levels from %s; %.3f s of sound, peak %.3f\n", path.c_str(),
           frames, first_difference, picture_path.c_str(), seconds, loudest);
    if (!decoded || frames != frames_expected || first_difference > 8 || loudest < 0.01 ||
        seconds < expected - slack || seconds > expected + slack) {
        fprintf(stderr, "installed_check: expected %ld frames, the first within 8 levels of the picture, "
                        "and %.3f s of sound peaking above 0.01%s\n",
                frames_expected, expected, decoded ? "" : " (and a decoding error came first)");
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    std::string what = argc > 1 ? argv[1] : "";
    if (argc == 4 && what == "screen")
        return check_screen(argv[2], argv[3]);
    if (argc == 5 && what == "video")
        return check_video(argv[2], atol(argv[3]), argv[4]);
    fprintf(stderr, "usage: installed_check screen DISPLAY PICTURE | installed_check video FILE FRAMES PICTURE\n");
    return 2;
}
