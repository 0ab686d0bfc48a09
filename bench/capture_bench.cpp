// Capture speed in the rings scene: one whole captured frame (the show's pass, the screen to
// YUV, video and audio written out) beside the same pass alone; and the conversion itself.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "capture/capture.h"
#include "capture/convert.h"
#include "driver/display.h"
#include "driver/timeline.h"
#include "ratio.h"

const bench_ratio bench_ratios[] = {
    {"capture_rings_frame", "rings_pass_alone", 3.0},
    {"convert_simd", "convert_plain", 0.5},
};
const int bench_ratio_count = sizeof bench_ratios / sizeof bench_ratios[0];

constexpr int fps = 60;
static int64_t next_frame;

// The show started in the data set's directory, its music clock moved into the rings' span.
static void start_in_rings_span(void)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (chdir(BENCH_SHOW_DIR) != 0)
        return;
    start_capture_show(1);
    std::vector<int16_t> audio(2 * 44100);
    while (scene != scene_rings && next_frame < 100 * fps) {
        capture_pass();
        capture_audio(next_frame++, fps, audio.data());
    }
}

static void capture_rings_frame(benchmark::State &state)
{
    start_in_rings_span();
    FILE *sink = fopen("/dev/null", "wb");
    yuv_frame frame;
    screen_to_yuv(screen, &frame);
    uint8_t *const planes[3] = {frame.y.data(), frame.u.data(), frame.v.data()};
    const int linesize[3] = {frame.w, frame.w / 2, frame.w / 2};
    std::vector<int16_t> audio(2 * 44100);
    for (auto _ : state) {
        capture_pass();
        screen_to_yuv_planes(screen, planes, linesize);
        fwrite(frame.y.data(), 1, frame.y.size(), sink);
        fwrite(frame.u.data(), 1, frame.u.size(), sink);
        fwrite(frame.v.data(), 1, frame.v.size(), sink);
        int64_t frames = capture_audio(next_frame++, fps, audio.data());
        fwrite(audio.data(), 4, (size_t)frames, sink);
    }
    state.SetItemsProcessed(state.iterations());  // frames a second
    fclose(sink);
}
// A fixed count: each frame moves the music clock on, and the rings last 27 s (1648 frames).
BENCHMARK(capture_rings_frame)->Iterations(600)->Unit(benchmark::kMillisecond);

static void rings_pass_alone(benchmark::State &state)
{
    start_in_rings_span();
    for (auto _ : state)
        capture_pass();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(rings_pass_alone)->Unit(benchmark::kMillisecond);

// The screen to YUV: the AVX2/SSE2 conversion beside the plain definition it must equal.
static void convert_plain(benchmark::State &state)
{
    start_in_rings_span();
    yuv_frame frame;
    for (auto _ : state)
        screen_to_yuv(screen, &frame);
}
BENCHMARK(convert_plain)->Unit(benchmark::kMicrosecond);

static void convert_simd(benchmark::State &state)
{
    start_in_rings_span();
    yuv_frame frame;
    screen_to_yuv(screen, &frame);
    uint8_t *const planes[3] = {frame.y.data(), frame.u.data(), frame.v.data()};
    const int linesize[3] = {frame.w, frame.w / 2, frame.w / 2};
    for (auto _ : state)
        screen_to_yuv_planes(screen, planes, linesize);
}
BENCHMARK(convert_simd)->Unit(benchmark::kMicrosecond);
