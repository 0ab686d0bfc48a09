// The package test's eyes: waits until an X display shows a picture as the 16-bit screen would,
// or reads a video back and checks its frames and its sound.
//   installed_check screen DISPLAY PICTURE
//   installed_check video FILE FRAMES
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media_decode.h"
#include "support.h"
#include "x11_support.h"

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

// At the capture's default 60 frames a second; the sound's length must be the video's to within
// one AAC packet (1024 frames) either way.
static int check_video(const std::string &path, long frames_expected)
{
    AVFormatContext *media = open_media(path);
    if (!media) {
        fprintf(stderr, "installed_check: cannot open %s\n", path.c_str());
        return 1;
    }
    long frames = 0, samples = 0, rate = 0, width = 0, height = 0;
    bool heard = false;
    bool decoded = decode_media(media, [&](const AVStream *stream, const AVFrame *frame) {
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            frames++;
            width = frame->width, height = frame->height;
            return;
        }
        samples += frame->nb_samples;
        rate = frame->sample_rate;
        int planar = av_sample_fmt_is_planar((AVSampleFormat)frame->format);
        int bytes = av_get_bytes_per_sample((AVSampleFormat)frame->format) * frame->nb_samples *
                    (planar ? 1 : frame->ch_layout.nb_channels);
        for (int i = 0; i < bytes && !heard; i++)
            heard = frame->extended_data[0][i] != 0;
    });
    avformat_close_input(&media);
    double seconds = rate ? (double)samples / rate : 0, expected = frames_expected / 60.0;
    double slack = rate ? 1024.0 / rate : 0;
    printf("%s: %ld frames of %ldx%ld, %.3f s of sound\n", path.c_str(), frames, width, height, seconds);
    if (!decoded || frames != frames_expected || width != 800 || height != 600 || !heard ||
        seconds < expected - slack || seconds > expected + slack) {
        fprintf(stderr, "installed_check: expected %ld frames of 800x600 and %.3f s of sound, not silent%s\n",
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
    if (argc == 4 && what == "video")
        return check_video(argv[2], atol(argv[3]));
    fprintf(stderr, "usage: installed_check screen DISPLAY PICTURE | installed_check video FILE FRAMES\n");
    return 2;
}
