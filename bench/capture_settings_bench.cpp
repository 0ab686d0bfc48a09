// H.264 settings for the MP4, measured: five seconds of the rings (the hardest content) at 60 fps
// encoded with each candidate preset and quality, decoded back and compared with the raw frames.
// Each candidate prints its PSNR over all three planes and its CPU time a frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "capture/capture.h"
#include "capture/convert.h"
#include "capture/encoder.h"
#include "cpu_seconds.h"
#include "driver/display.h"
#include "driver/timeline.h"
#include "frame_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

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

static AVCodecContext *open_codec(const AVCodec *codec, const char *preset, const char *crf)
{
    AVCodecContext *c = avcodec_alloc_context3(codec);
    c->width = 800;
    c->height = 600;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = 2 * fps;
    c->thread_count = 2;
    if (preset)
        set_h264_quality(c, preset, crf);
    avcodec_open2(c, codec, nullptr);
    return c;
}

static void h264_on_rings(benchmark::State &state, const char *preset, const char *crf)
{
    render_rings_slice();
    for (auto _ : state) {
        AVCodecContext *encoder = open_codec(avcodec_find_encoder_by_name("libx264"), preset, crf);
        AVCodecContext *decoder = open_codec(avcodec_find_decoder(AV_CODEC_ID_H264), nullptr, nullptr);
        AVFrame *in = av_frame_alloc(), *out = av_frame_alloc();
        AVPacket *packet = av_packet_alloc();
        in->format = AV_PIX_FMT_YUV420P;
        in->width = 800;
        in->height = 600;
        av_frame_get_buffer(in, 32);
        double squared = 0, encode_cpu = 0, bytes = 0;
        size_t decoded = 0;
        for (size_t n = 0; n <= rings_slice.size(); n++) {
            double started = cpu_seconds();
            if (n < rings_slice.size()) {
                av_frame_make_writable(in);
                const yuv_frame &raw = rings_slice[n];
                for (int row = 0; row < 600; row++)
                    memcpy(in->data[0] + row * in->linesize[0], &raw.y[row * 800], 800);
                for (int row = 0; row < 300; row++) {
                    memcpy(in->data[1] + row * in->linesize[1], &raw.u[row * 400], 400);
                    memcpy(in->data[2] + row * in->linesize[2], &raw.v[row * 400], 400);
                }
                in->pts = (int64_t)n;
            }
            avcodec_send_frame(encoder, n < rings_slice.size() ? in : nullptr);
            while (avcodec_receive_packet(encoder, packet) == 0) {
                encode_cpu += cpu_seconds() - started;
                bytes += packet->size;
                avcodec_send_packet(decoder, packet);
                av_packet_unref(packet);
                while (avcodec_receive_frame(decoder, out) == 0)
                    squared += squared_error(out, rings_slice[decoded++]);
                started = cpu_seconds();
            }
            encode_cpu += cpu_seconds() - started;
        }
        avcodec_send_packet(decoder, nullptr);
        while (avcodec_receive_frame(decoder, out) == 0)
            squared += squared_error(out, rings_slice[decoded++]);
        double samples = (double)decoded * 800 * 600 * 1.5;
        state.counters["psnr_db"] = psnr_db(squared, samples);
        state.counters["encode_cpu_ms_a_frame"] = 1000 * encode_cpu / (double)rings_slice.size();
        state.counters["mbit_s"] = bytes * 8 / 1e6 / ((double)rings_slice.size() / fps);
        av_packet_free(&packet);
        av_frame_free(&in);
        av_frame_free(&out);
        avcodec_free_context(&encoder);
        avcodec_free_context(&decoder);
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
