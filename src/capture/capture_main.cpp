// nuvcapture: renders the show offline into a video file and its music, frame-perfect.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/capture.h"

static void usage(void)
{
    fprintf(stderr,
            "usage: nuvcapture [-o NAME] [--fps N] [--seconds S] [--seed N] [--mp4]\n"
            "  -o NAME      write NAME.y4m and NAME.wav (default: nuvdemo)\n"
            "  --fps N      frames a second, one pass of the show each (default: 60)\n"
            "  --seconds S  length (default: the music and 5 s of the end picture)\n"
            "  --seed N     random seed of the rings (default: 1, so captures repeat exactly)\n"
            "  --mp4        also mux NAME.mp4 with ffmpeg, when it is installed\n"
            "Reads data/ in the working directory, as the show does.\n");
}

static bool number(const char *text, double *out)
{
    char *end = nullptr;
    *out = strtod(text, &end);
    return end && *end == 0 && end != text;
}

int main(int argc, char **argv)
{
    capture_options options;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        double value = 0;
        bool has_value = i + 1 < argc;
        if (arg == "--mp4") {
            options.mp4 = true;
        } else if ((arg == "-o" || arg == "--output") && has_value) {
            options.output = argv[++i];
        } else if (arg == "--fps" && has_value && number(argv[++i], &value) && value >= 1 && value <= 1000) {
            options.fps = (int)value;
        } else if (arg == "--seconds" && has_value && number(argv[++i], &value) && value >= 0) {
            options.seconds = value;
        } else if (arg == "--seed" && has_value && number(argv[++i], &value) && value >= 0) {
            options.seed = (unsigned)value;
        } else {
            usage();
            return 2;
        }
    }
    return run_capture(options);
}
