// Capture speed in the rings scene: one whole captured frame (the show's pass, the screen to
// YUV, video and audio written out) beside the same pass alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "capture/capture.h"
#include "capture/y4m.h"
#include "driver/display.h"
#include "driver/timeline.h"
#include "ratio.h"

const bench_ratio bench_ratios[] = {
    {"capture_rings_frame", "rings_pass_alone", 3.0},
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
    std::vector<int16_t> audio(2 * 44100);
    for (auto _ : state) {
        capture_pass();
        screen_to_yuv(screen, &frame);
        write_y4m_frame(sink, frame);
        int64_t frames = capture_audio(next_frame++, fps, audio.data());
        fwrite(audio.data(), 4, (size_t)frames, sink);
    }
    state.SetItemsProcessed(state.iterations());  // frames a second
    fclose(sink);
}
BENCHMARK(capture_rings_frame)->Unit(benchmark::kMillisecond);

static void rings_pass_alone(benchmark::State &state)
{
    start_in_rings_span();
    for (auto _ : state)
        capture_pass();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(rings_pass_alone)->Unit(benchmark::kMillisecond);
