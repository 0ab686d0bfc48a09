// How the lossless master's form was chosen: two seconds each of the opening and first pictures, of the sine
// trail and of the rings, encoded by each candidate in RGB, decoded back and compared with the
// screen. Each candidate prints its bytes a frame for each stretch, its CPU time a frame, and
// whether every frame came back exact.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "capture/capture.h"
#include "cpu_seconds.h"
#include "capture/convert.h"
#include "driver/display.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

// Every stretch is 120 frames of 800 by 600 words of 4 bytes, 1.92 MB a frame, so the four
// stretches hold about 920 MB in memory once rendered.
constexpr int fps = 60, stretch_frames = 2 * fps, width = 800, height = 600;
struct stretch {
    const char *name;
    double at_seconds;
    std::vector<std::vector<uint32_t>> frames;  // 0x00RRGGBB
};
// Start times are in seconds of the show: at 60 fps the rings begin at frame 4200 and end before
// frame 4320. A stretch ending later than 72 s also needs the loop bound in render_stretches
// raised.
static stretch stretches[] = {{"opening", 2, {}}, {"picture", 10, {}}, {"trail", 30, {}}, {"rings", 70, {}}};

static void render_stretches(void)
{
    // Filled frames mean that an earlier candidate has run the show already, so the show plays
    // once a process and every candidate encodes the same pixels.
    if (!stretches[0].frames.empty() || chdir(BENCH_SHOW_DIR) != 0)
        return;
    av_log_set_level(AV_LOG_ERROR);
    start_capture_show(1);
    std::vector<int16_t> audio(2 * 44100);
    for (int64_t n = 0; n < (int64_t)(72 * fps); n++) {
        capture_pass();
        // The samples are thrown away, but the call is still needed for each frame, as it moves
        // the music clock that the show follows.
        capture_audio(n, fps, audio.data());
        for (stretch &s : stretches)
            if (n >= s.at_seconds * fps && n < s.at_seconds * fps + stretch_frames) {
                std::vector<uint32_t> &frame = s.frames.emplace_back((size_t)width * height);
                screen_to_rgb32(screen, (uint8_t *)frame.data(), width * 4);
            }
    }
}

// Returns null if the codec cannot be opened, because avcodec_free_context also clears the
// pointer.
static AVCodecContext *open_encoder(const char *name, const char *preset, const char *params)
{
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    AVCodecContext *c = avcodec_alloc_context3(codec);
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    // The same native 32-bit word as the stored frames, so rows can be copied in without
    // conversion.
    c->pix_fmt = AV_PIX_FMT_0RGB32;
    c->thread_count = 0;
    if (strcmp(name, "ffv1") == 0) {
        // Every FFV1 frame is a keyframe that decodes alone, and each slice carries a checksum.
        c->gop_size = 1;
        c->level = 3;
        av_opt_set_int(c->priv_data, "slicecrc", 1, 0);
    } else {
        // 600 frames is longer than a stretch, so the interval itself never forces a second
        // keyframe.
        c->gop_size = 10 * fps;
        av_opt_set(c->priv_data, "preset", preset, 0);
        // A quantiser of 0 makes 8-bit x264 lossless; the preset then changes only size and speed.
        av_opt_set(c->priv_data, "qp", "0", 0);
        av_opt_set(c->priv_data, "x264-params", params, 0);
    }
    if (avcodec_open2(c, codec, nullptr) < 0)
        avcodec_free_context(&c);
    return c;
}

// Bytes a frame of one stretch; *exact is cleared by any decoded pixel that differs.
static double encode_stretch(const char *name, const char *preset, const char *params, const stretch &s, double *cpu,
                             bool *exact)
{
    AVCodecContext *encoder = open_encoder(name, preset, params);
    if (!encoder)
        return -1;
    const AVCodec *decoding = avcodec_find_decoder(encoder->codec_id);
    AVCodecContext *decoder = avcodec_alloc_context3(decoding);
    AVCodecParameters *settings = avcodec_parameters_alloc();  // FFV1 keeps its set-up in extradata
    // Must follow the opening of the encoder, which is what fills in the extradata.
    avcodec_parameters_from_context(settings, encoder);
    avcodec_parameters_to_context(decoder, settings);
    avcodec_parameters_free(&settings);
    avcodec_open2(decoder, decoding, nullptr);
    AVFrame *in = av_frame_alloc(), *out = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    in->format = AV_PIX_FMT_0RGB32;
    in->width = width;
    in->height = height;
    av_frame_get_buffer(in, 32);
    // The clock starts after both codecs are open, so their set-up is not charged; the time spent
    // in check is summed apart and taken off at the end.
    double bytes = 0, started = cpu_seconds(), decode_cpu = 0;
    size_t decoded = 0;
    auto check = [&](void) {
        double decode_started = cpu_seconds();
        avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        while (avcodec_receive_frame(decoder, out) == 0) {
            AVFrame *rgb = out;
            // The bound on decoded stops a surplus frame from reading past the stored ones; the
            // final count then clears exact.
            for (int row = 0; row < height && decoded < s.frames.size(); row++) {
                const uint32_t *want = &s.frames[decoded][(size_t)row * width];
                bool same = true;
                if (out->format == AV_PIX_FMT_GBRP) {  // H.264's RGB comes back planar: G, B, R
                    for (int col = 0; col < width; col++) {
                        // Red 0x12, green 0x34 and blue 0x56 make 0x123456, the stored form with
                        // its top byte zero.
                        uint32_t p = (uint32_t)rgb->data[2][row * rgb->linesize[2] + col] << 16 |
                                     (uint32_t)rgb->data[0][row * rgb->linesize[0] + col] << 8 |
                                     rgb->data[1][row * rgb->linesize[1] + col];
                        same = same && p == want[col];
                    }
                } else {
                    // The packed form has an unused top byte, which is masked off before
                    // comparing.
                    const uint32_t *got = (const uint32_t *)(rgb->data[0] + row * rgb->linesize[0]);
                    for (int col = 0; col < width; col++)
                        same = same && (got[col] & 0xffffff) == want[col];
                }
                *exact = *exact && same;
            }
            decoded++;
        }
        decode_cpu += cpu_seconds() - decode_started;
    };
    // One pass more than there are frames: the last sends null, which makes the encoder give up
    // the packets it has held back.
    for (size_t n = 0; n <= s.frames.size(); n++) {
        if (n < s.frames.size()) {
            // The encoder may still hold a reference to the previous picture's buffer; this gives
            // a fresh one instead of overwriting it.
            av_frame_make_writable(in);
            for (int row = 0; row < height; row++)
                memcpy(in->data[0] + row * in->linesize[0], &s.frames[n][(size_t)row * width], width * 4);
            in->pts = (int64_t)n;
        }
        avcodec_send_frame(encoder, n < s.frames.size() ? in : nullptr);
        while (avcodec_receive_packet(encoder, packet) == 0) {
            // Read the size before check, which unreferences the packet and so resets it.
            bytes += packet->size;
            check();
        }
    }
    // Frames the decoder still holds come out here and join the count that must equal the
    // stretch's length.
    avcodec_send_packet(decoder, nullptr);
    while (avcodec_receive_frame(decoder, out) == 0)
        decoded++;
    *exact = *exact && decoded == s.frames.size();
    *cpu = (cpu_seconds() - started - decode_cpu) / (double)s.frames.size();
    av_packet_free(&packet);
    av_frame_free(&in);
    av_frame_free(&out);
    avcodec_free_context(&encoder);
    avcodec_free_context(&decoder);
    // Packet bytes only, without extradata or any container.
    return bytes / (double)s.frames.size();
}

static void lossless_candidate(benchmark::State &state, const char *name, const char *preset, const char *params)
{
    render_stretches();
    for (auto _ : state) {
        // Shared by all the stretches, so one differing pixel in any of them reports 0 for the
        // candidate.
        bool exact = true;
        double cpu_total = 0;
        for (const stretch &s : stretches) {
            double cpu = 0, bytes = encode_stretch(name, preset, params, s, &cpu, &exact);
            if (bytes < 0) {
                state.SkipWithError("encoder not available");
                return;
            }
            state.counters[std::string(s.name) + "_bytes"] = bytes;
            state.counters[std::string(s.name) + "_cpu_ms"] = 1000 * cpu;
            cpu_total += cpu;
        }
        state.counters["exact"] = exact;
    }
}

// Presets, and the fastest with CABAC back (its one big loss of size), and with its choice of
// block types by rate and distortion (subme 6), which alone finds every block of a repeat skipped.
#define CANDIDATE(label, name, preset, params)                                          \
    BENCHMARK_CAPTURE(lossless_candidate, label, #name, #preset, params)->Iterations(1) \
        ->Unit(benchmark::kSecond)
// The preset and parameters are ignored here, as open_encoder reads them only for other encoders.
CANDIDATE(ffv1, ffv1, none, "");
CANDIDATE(x264rgb_ultrafast, libx264rgb, ultrafast, "");
CANDIDATE(x264rgb_ultrafast_cabac, libx264rgb, ultrafast, "cabac=1");
CANDIDATE(x264rgb_ultrafast_cabac_subme6, libx264rgb, ultrafast, "cabac=1:subme=6");
CANDIDATE(x264rgb_ultrafast_cabac_subme2, libx264rgb, ultrafast, "cabac=1:subme=2");
CANDIDATE(x264rgb_ultrafast_subme6, libx264rgb, ultrafast, "subme=6");
CANDIDATE(x264rgb_ultrafast_cabac_subme4, libx264rgb, ultrafast, "cabac=1:subme=4");
// Unlike ultrafast, this preset and veryfast keep CABAC on by themselves.
CANDIDATE(x264rgb_superfast, libx264rgb, superfast, "");
CANDIDATE(x264rgb_veryfast, libx264rgb, veryfast, "");
