// H.264 settings for the MP4, measured: five seconds of the rings (the hardest content) at 60 fps
// encoded by the capture's own encoder with each candidate preset and quality (handed in through
// the capture's options), decoded back and compared with the raw frames.
// Each candidate prints its PSNR over all three planes and its CPU time a frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "support/media_decode.h"
#include "capture/capture.h"
#include "capture/convert.h"
#include "capture/encoder.h"
#include "cpu_seconds.h"
#include "driver/display.h"
#include "driver/timeline.h"
#include "frame_error.h"

constexpr int fps = 60, slice_frames = 5 * fps;
static std::vector<yuv_frame> rings_slice;

static void render_rings_slice(void)
{
    if (!rings_slice.empty() || chdir(BENCH_SHOW_DIR) != 0)
        return;
    start_capture_show(1);
    std::vector<int16_t> audio(2 * 44100);
    for (int64_t n = 0; (int)rings_slice.size() < slice_frames && n < 100 * fps; n++) {
        bool rings = scene == scene_rings;
        capture_pass();
        capture_audio(n, fps, audio.data());
        if (rings)
            screen_to_yuv(screen, &rings_slice.emplace_back());
    }
}

// The slice as an MP4 by the capture's own encoder with the preset and crf given, on a tmpfs
// (/dev/shm) so the disk is not timed; the CPU seconds of encoding it in *cpu, or -1 on failure.
static std::string encode_slice(const char *preset, const char *crf, double *cpu)
{
    capture_options options;
    options.output = "/dev/shm/nuvcapture_settings_bench";
    options.format = capture_mp4;
    options.overwrite = true;
    options.fps = fps;
    options.h264_preset = preset;
    options.h264_crf = crf;
    AVFrame *in = av_frame_alloc();
    in->format = AV_PIX_FMT_YUV420P;
    in->width = 800;
    in->height = 600;
    av_frame_get_buffer(in, 32);
    double started = cpu_seconds();
    std::string fault = media_encoder.claim(options);
    if (fault.empty())
        fault = media_encoder.open(options);
    for (size_t n = 0; fault.empty() && n < rings_slice.size(); n++) {
        av_frame_make_writable(in);
        const yuv_frame &raw = rings_slice[n];
        for (int row = 0; row < 600; row++)
            memcpy(in->data[0] + row * in->linesize[0], &raw.y[row * 800], 800);
        for (int row = 0; row < 300; row++) {
            memcpy(in->data[1] + row * in->linesize[1], &raw.u[row * 400], 400);
            memcpy(in->data[2] + row * in->linesize[2], &raw.v[row * 400], 400);
        }
        fault = media_encoder.write_video(in, (int64_t)n, false);
    }
    fault = fault.empty() ? media_encoder.finish() : (media_encoder.abandon(), fault);
    *cpu = fault.empty() ? cpu_seconds() - started : -1;
    av_frame_free(&in);
    return options.output + ".mp4";
}

static void h264_on_rings(benchmark::State &state, const char *preset, const char *crf)
{
    render_rings_slice();
    for (auto _ : state) {
        double cpu = 0;
        std::string path = encode_slice(preset, crf, &cpu);
        AVFormatContext *media = cpu < 0 ? nullptr : open_media(path);
        if (!media) {
            state.SkipWithError("the capture's encoder failed");
            return;
        }
        double squared = 0;
        size_t decoded = 0;
        decode_media(media, [&](const AVStream *stream, const AVFrame *frame) {
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && decoded < rings_slice.size())
                squared += squared_error(frame, rings_slice[decoded++]);
        });
        avformat_close_input(&media);
        double samples = (double)decoded * 800 * 600 * 1.5;
        state.counters["psnr_db"] = psnr_db(squared, samples);
        state.counters["encode_cpu_ms_a_frame"] = 1000 * cpu / (double)rings_slice.size();
        double bits = (double)std::filesystem::file_size(path) * 8;
        state.counters["mbit_s"] = bits / 1e6 / ((double)rings_slice.size() / fps);
        std::filesystem::remove(path);
    }
}

#define CANDIDATE(preset, crf) \
    BENCHMARK_CAPTURE(h264_on_rings, preset##_crf##crf, #preset, #crf)->Iterations(1)->Unit(benchmark::kSecond)
CANDIDATE(ultrafast, 16);
CANDIDATE(ultrafast, 20);
CANDIDATE(superfast, 16);
CANDIDATE(superfast, 19);
CANDIDATE(superfast, 20);
CANDIDATE(veryfast, 16);
CANDIDATE(veryfast, 18);
CANDIDATE(veryfast, 20);
CANDIDATE(faster, 20);
CANDIDATE(medium, 20);
