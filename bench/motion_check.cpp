// Motion check: the effects' frames as the screen showed them, against a lossless master and the
// music heard (motion_check.h).
#include "bench/motion_check.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "support/files.h"
#include "support/media_decode.h"
#include "support/process.h"

master_frames make_master(const std::string &nuvcapture, double seconds)
{
    master_frames master;
    temp_dir folder;
    std::string path = folder.file("master.mkv");
    char here[4096];
    if (!getcwd(here, sizeof here)) {
        master.error = "no working folder";
        return master;
    }
    run_result made = run_program({nuvcapture, "--lossless", "--fps", std::to_string(master_fps), "--seconds",
                                   std::to_string(seconds), "--seed", "1", "--data", std::string(here) + "/data",
                                   "-o", path}, {}, folder.path);
    if (made.status != 0) {
        master.error = "nuvcapture did not render the master: " + made.err;
        return master;
    }
    AVFormatContext *media = open_media(path);
    if (!media) {
        master.error = "the master does not open";
        return master;
    }
    bool decoded = decode_media(media, [&](const AVStream *stream, const AVFrame *frame) {
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            return;
        image picture;
        picture.w = frame->width;
        picture.h = frame->height;
        picture.rgb.resize((size_t)picture.w * picture.h);
        for (int y = 0; y < picture.h; y++)
            for (int x = 0; x < picture.w; x++)
                picture.rgb[(size_t)y * picture.w + x] = gbr_pixel(frame, x, y);
        master.samples.push_back(sample_of(picture));
    });
    avformat_close_input(&media);
    if (!decoded)
        master.error = "the master does not decode";
    return master;
}

// A least-squares line through (x, y): its slope.
static double slope_of(const std::vector<double> &x, const std::vector<double> &y)
{
    double n = (double)x.size(), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); i++)
        sx += x[i], sy += y[i], sxx += x[i] * x[i], sxy += x[i] * y[i];
    double spread = n * sxx - sx * sx;
    return spread > 0 ? (n * sxy - sx * sy) / spread : 0;
}

// A read that caught the screen in the middle of a present shows a frame that never stood: a
// frame stands until the next change, and one that stood under 2 ms (four reads) is not counted.
static bool stood(const std::vector<screen_change> &changes, size_t i)
{
    return i + 1 < changes.size() && changes[i + 1].seen_ns - changes[i].seen_ns >= 2000000;
}

// Frames seen a second of music heard, between two cuts.
static void report_frames_a_second(const char *effect, const std::vector<screen_change> &changes, int64_t from_ns,
                                   int64_t to_ns, const std::function<double(int64_t)> &heard_ms)
{
    std::vector<double> heard_s, count;
    for (size_t i = 0; i < changes.size(); i++) {
        double heard = heard_ms(changes[i].seen_ns);
        if (changes[i].seen_ns <= from_ns || changes[i].seen_ns >= to_ns || !stood(changes, i) || heard < 0)
            continue;
        heard_s.push_back(heard / 1000);
        count.push_back((double)count.size());
    }
    if (heard_s.size() < 2) {
        printf("%-19s not seen\n", effect);
        return;
    }
    printf("%-19s %.2f frames a second of music heard (%zu frames seen standing)\n", effect,
           slope_of(heard_s, count), heard_s.size());
}

// Each trail frame seen, found in the master (by its screen sample, where the sample is the master's
// one frame of that look): how many master frames it advances a second, and when it is seen
// against when the master has it.
static void report_trail_against_master(const std::vector<screen_change> &changes, int64_t from_ns, int64_t to_ns,
                                        const master_frames &master, const std::function<double(int64_t)> &heard_ms)
{
    std::map<screen_sample, int> frame_of;
    std::map<screen_sample, int> times;
    for (const screen_sample &s : master.samples)
        times[s]++;
    for (size_t m = 0; m < master.samples.size(); m++)
        if (times[master.samples[m]] == 1)
            frame_of[master.samples[m]] = (int)m;
    std::vector<double> heard_s, frame, offset_ms;
    size_t looked = 0;
    for (size_t i = 0; i < changes.size(); i++) {
        double heard = heard_ms(changes[i].seen_ns);
        if (changes[i].seen_ns <= from_ns || changes[i].seen_ns >= to_ns || !stood(changes, i) || heard < 0)
            continue;
        looked++;
        auto found = frame_of.find(changes[i].sample);
        if (found == frame_of.end())
            continue;
        heard_s.push_back(heard / 1000);
        frame.push_back(found->second);
        offset_ms.push_back(heard - found->second * 1000.0 / master_fps);
    }
    if (heard_s.size() < 2) {
        printf("trail, master       no frame seen is one of the master's (%zu looked for)\n", looked);
        return;
    }
    std::vector<double> sorted = offset_ms;
    std::sort(sorted.begin(), sorted.end());
    double frame_ms = 1000.0 / master_fps;
    size_t within = (size_t)std::count_if(offset_ms.begin(), offset_ms.end(),
                                          [&](double o) { return std::fabs(o) <= frame_ms; });
    printf("trail, master       %zu of %zu frames seen found in the master: %.2f master frames a second of music "
           "heard (the master: %d)\n", heard_s.size(), looked, slope_of(heard_s, frame), master_fps);
    printf("trail, offset       seen %+.1f ms after the master has it at the first frame found, %+.1f at the last, "
           "median %+.1f; %zu of %zu within a frame\n", offset_ms.front(), offset_ms.back(),
           sorted[sorted.size() / 2], within, offset_ms.size());
}

void report_motion(const std::vector<screen_change> &changes, const std::vector<int64_t> &cuts,
                   const master_frames &master, const std::function<double(int64_t)> &heard_ms)
{
    if (cuts.size() < 5 || cuts[1] < 0 || cuts[2] < 0) {
        printf("motion              the trail was not seen\n");
        return;
    }
    report_frames_a_second("trail", changes, cuts[1], cuts[2], heard_ms);
    if (master.error.empty())
        report_trail_against_master(changes, cuts[1], cuts[2], master, heard_ms);
    else
        printf("trail, master       %s\n", master.error.c_str());
    if (cuts[3] >= 0 && cuts[4] >= 0)
        report_frames_a_second("rings", changes, cuts[3], cuts[4], heard_ms);
    else
        printf("rings               not seen\n");
}
