// H.264 settings for the MP4 at each output size, measured: two seconds of the rings and two of
// the trail (its fourth and fifth seconds, lines everywhere) drawn as the capture draws them
// (scaled for 1080p and 2160p), encoded by the capture's own encoder with each candidate preset,
// quality and x264 parameters (handed in through the capture's options), decoded back and
// compared with the pictures drawn. Each candidate prints PSNR over the picture's three planes
// (bars left out) on each stretch, CPU time a frame (drawing included, and the encoder's alone:
// the total less a drawing-only pass) and the bitrate.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "capture/bands.h"
#include "capture/capture.h"
#include "capture/encoder.h"
#include "capture/picture.h"
#include "capture/scale.h"
#include "cpu_seconds.h"
#include "driver/display.h"
#include "driver/timeline.h"
#include "frame_error.h"
#include "support/media_decode.h"

constexpr int fps = 60, stretch_frames = 2 * fps, trail_skip = 3 * fps;

// A stretch of the show as the screen's own pixels, one copy a frame.
struct stretch {
    const char *name;
    std::vector<std::vector<uint8_t>> screens;
};
static stretch stretches[] = {{"rings", {}}, {"trail", {}}};

static bool render_stretches(void)
{
    if (!stretches[0].screens.empty())
        return true;
    if (chdir(BENCH_SHOW_DIR) != 0)
        return false;
    start_capture_show(1);
    std::vector<int16_t> audio(2 * 44100);
    int trail_seen = 0;
    for (int64_t n = 0; (int)stretches[0].screens.size() < stretch_frames && n < 100 * fps; n++) {
        scene_id drawing = scene;
        capture_pass();
        capture_audio(n, fps, audio.data());
        const uint8_t *pixels = (const uint8_t *)screen->pixels;
        size_t bytes = (size_t)screen->h * screen->pitch;
        stretch *to = drawing == scene_rings ? &stretches[0]
                      : drawing == scene_sine_trail && trail_seen++ >= trail_skip ? &stretches[1]
                                                                                 : nullptr;
        if (to && (int)to->screens.size() < stretch_frames)
            to->screens.emplace_back(pixels, pixels + bytes);
    }
    return stretches[1].screens.size() == stretch_frames;
}

// Frame i of the stretch drawn into frame as the capture draws it.
static void draw(const stretch &s, size_t i, const capture_options &options, AVFrame *frame)
{
    memcpy(screen->pixels, s.screens[i].data(), s.screens[i].size());
    picture_draw(options, frame);
}

static capture_options mp4_options(int width, int height)
{
    capture_options options;
    options.output = "/dev/shm/nuvcapture_settings_bench";
    options.format = capture_mp4;
    options.overwrite = true;
    options.fps = fps;
    options.width = width;
    options.height = height;
    return options;
}

// CPU seconds of drawing the stretch alone at the options' size, measured once a size.
static double drawing_cpu(const stretch &s, const capture_options &options, AVFrame *frame)
{
    static std::map<std::pair<const stretch *, int>, double> measured;
    auto key = std::make_pair(&s, options.height);
    if (!measured.count(key)) {
        double started = cpu_seconds();
        for (size_t i = 0; i < s.screens.size(); i++)
            draw(s, i, options, frame);
        measured[key] = cpu_seconds() - started;
    }
    return measured[key];
}

// The stretch drawn and encoded as an MP4 on a tmpfs (/dev/shm), so the disk is not timed; the
// CPU seconds of both in *cpu, or -1 on failure.
static std::string encode_stretch(const stretch &s, const capture_options &options, AVFrame *frame, double *cpu)
{
    double started = cpu_seconds();
    std::string fault = media_encoder.claim(options);
    if (fault.empty())
        fault = media_encoder.open(options);
    for (size_t n = 0; fault.empty() && n < s.screens.size(); n++) {
        draw(s, n, options, frame);
        fault = media_encoder.write_video(frame, (int64_t)n, false);
    }
    fault = fault.empty() ? media_encoder.finish() : (media_encoder.abandon(), fault);
    *cpu = fault.empty() ? cpu_seconds() - started : -1;
    return options.output + ".mp4";
}

static void h264_candidate(benchmark::State &state, int width, int height, const char *preset, const char *crf,
                           const char *params)
{
    if (!render_stretches()) {
        state.SkipWithError("the show did not reach the rings");
        return;
    }
    capture_options options = mp4_options(width, height);
    options.h264_preset = preset;
    options.h264_crf = crf;
    options.h264_params = params;
    bands_start(machine_cores());
    picture_open(options);
    AVFrame *frame = picture_new(options), *drawn = picture_new(options);
    scale_fit fit = fit_screen(800, 600, width, height);
    for (auto _ : state) {
        double all_cpu = 0, encode_cpu = 0, bits = 0;
        for (const stretch &s : stretches) {
            double cpu = 0;
            std::string path = encode_stretch(s, options, frame, &cpu);
            AVFormatContext *media = cpu < 0 ? nullptr : open_media(path);
            if (!media) {
                state.SkipWithError("the capture's encoder failed");
                break;
            }
            all_cpu += cpu;
            encode_cpu += cpu - drawing_cpu(s, options, drawn);
            double squared = 0, samples = 0;
            size_t decoded = 0;
            decode_media(media, [&](const AVStream *stream, const AVFrame *f) {
                if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || decoded >= s.screens.size())
                    return;
                if (decoded % 2 == 0) {
                    draw(s, decoded, options, drawn);
                    add_error(f, drawn, fit, &squared, &samples);
                }
                decoded++;
            });
            avformat_close_input(&media);
            state.counters[std::string(s.name) + "_psnr_db"] = psnr_db(squared, samples);
            bits += (double)std::filesystem::file_size(path) * 8;
            std::filesystem::remove(path);
        }
        double frames = 2.0 * stretch_frames;
        state.counters["cpu_ms_a_frame"] = 1000 * all_cpu / frames;
        state.counters["encode_cpu_ms_a_frame"] = 1000 * encode_cpu / frames;
        state.counters["mbit_s"] = bits / 1e6 / (frames / fps);
    }
    av_frame_free(&frame);
    av_frame_free(&drawn);
    picture_close();
    bands_stop();
}

// Candidates by size; pick them with --benchmark_filter (e.g. '2160p').
struct candidate {
    const char *size;
    int width, height;
    const char *preset, *crf, *params;
};
static const candidate candidates[] = {
    {"800x600", 800, 600, "superfast", "19", ""},
    {"800x600", 800, 600, "ultrafast", "17", ""},
    {"800x600", 800, 600, "ultrafast", "19", ""},
    {"800x600", 800, 600, "ultrafast", "19", "aq-mode=1:aq-strength=0.01"},
    {"800x600", 800, 600, "ultrafast", "19", "aq-mode=1"},
    {"800x600", 800, 600, "ultrafast", "20", ""},
    {"800x600", 800, 600, "ultrafast", "17", "cabac=1"},
    {"1080p", 1920, 1080, "superfast", "19", ""},
    {"1080p", 1920, 1080, "ultrafast", "23", ""},
    {"1080p", 1920, 1080, "ultrafast", "23", "aq-mode=1:aq-strength=0.01"},
    {"1080p", 1920, 1080, "ultrafast", "23", "aq-mode=1"},
    {"1080p", 1920, 1080, "ultrafast", "25", ""},
    {"1080p", 1920, 1080, "ultrafast", "23", "threads=2"},
    {"1080p", 1920, 1080, "ultrafast", "23", "sliced-threads=1"},
    {"2160p", 3840, 2160, "superfast", "19", ""},
    {"2160p", 3840, 2160, "ultrafast", "21", ""},
    {"2160p", 3840, 2160, "ultrafast", "21", "aq-mode=1:aq-strength=0.01"},
    {"2160p", 3840, 2160, "ultrafast", "21", "aq-mode=1"},
    {"2160p", 3840, 2160, "ultrafast", "22", ""},
    {"2160p", 3840, 2160, "ultrafast", "24", ""},
};

static int registered = [] {
    for (const candidate &c : candidates) {
        std::string name = std::string(c.size) + "/" + c.preset + "_crf" + c.crf + (*c.params ? "/" : "") + c.params;
        benchmark::RegisterBenchmark(name.c_str(), h264_candidate, c.width, c.height, c.preset, c.crf, c.params)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    return 0;
}();
