// Whole-show captures at 60 fps timed against the show's own length, and the MP4's fidelity:
// its PSNR against the raw frames over the rings, the hardest content to encode. The raw pair
// is written to a tmpfs (/dev/shm), so it times the capture rather than the disk.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/media_decode.h"
#include "capture/capture.h"
#include "capture/convert.h"
#include "driver/display.h"
#include "driver/timeline.h"
#include "frame_error.h"

// Each capture's target, as a ratio of its wall-clock time to the show's length.
struct capture_target {
    const char *name;
    double target, wall_ratio, cpu_ratio;  // ratios filled in by the run; below 0: not run
};
static capture_target capture_targets[] = {
    {"capture_raw_pair", 0.1, -1, -1},
    {"capture_mp4_800x600", 0.5, -1, -1},
    {"capture_mp4_1080p", 1.5, -1, -1},
};
constexpr double psnr_target_db = 42;
static double rings_psnr_db = -1;

constexpr int fps = 60;
static std::string bench_out;  // a directory on tmpfs

static double show_seconds(void)
{
    static double seconds = 0;
    if (seconds == 0) {
        if (chdir(BENCH_SHOW_DIR) != 0)
            return 1;
        start_capture_show(1);
        seconds = (double)capture_default_frames(fps) / fps;
        char dir[] = "/dev/shm/nuvcapture_bench_XXXXXX";
        bench_out = mkdtemp(dir) ? dir : "/tmp";
    }
    return seconds;
}

// Wall-clock seconds of one nuvcapture run over the whole show; its CPU seconds in *cpu (on a
// busy machine the wall clock says more about the neighbours than about the capture).
static double run_capture_program(const std::vector<std::string> &arguments, double *cpu)
{
    auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stderr))
            _exit(127);
        std::vector<char *> argv = {(char *)NUVCAPTURE_PATH, (char *)"-y"};  // a repetition replaces its file
        for (const std::string &a : arguments)
            argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage use = {};
    wait4(pid, &status, 0, &use);
    *cpu = (double)use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + (double)use.ru_stime.tv_sec +
           use.ru_stime.tv_usec / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0
               ? std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
               : -1;
}

static void show_length(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(show_seconds());
}
BENCHMARK(show_length)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

static void time_capture(benchmark::State &state, capture_target *target,
                         const std::vector<std::string> &arguments)
{
    show_seconds();
    for (auto _ : state) {
        double cpu = 0, seconds = run_capture_program(arguments, &cpu);
        if (seconds < 0)
            state.SkipWithError("nuvcapture failed");
        state.SetIterationTime(seconds);
        state.counters["wall_ratio"] = target->wall_ratio = seconds / show_seconds();
        state.counters["cpu_ratio"] = target->cpu_ratio = cpu / show_seconds();
    }
}

static void capture_raw_pair(benchmark::State &state)
{
    time_capture(state, &capture_targets[0], {"-o", bench_out + "/raw"});
    std::filesystem::remove(bench_out + "/raw.y4m");
    std::filesystem::remove(bench_out + "/raw.wav");
}
BENCHMARK(capture_raw_pair)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

static void capture_mp4_800x600(benchmark::State &state)
{
    time_capture(state, &capture_targets[1], {"-o", bench_out + "/sd.mp4"});
}
BENCHMARK(capture_mp4_800x600)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

static void capture_mp4_1080p(benchmark::State &state)
{
    time_capture(state, &capture_targets[2], {"-o", bench_out + "/hd.mp4", "--size", "1080p"});
    std::filesystem::remove(bench_out + "/hd.mp4");
}
BENCHMARK(capture_mp4_1080p)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The 800x600 MP4 decoded beside the same show run here, frame by frame; squared errors summed
// over all three planes of the frames whose pass drew the rings.
static void mp4_rings_psnr(benchmark::State &state)
{
    show_seconds();
    for (auto _ : state) {
        AVFormatContext *media = open_media(bench_out + "/sd.mp4");
        if (!media) {
            state.SkipWithError("no MP4 to measure");
            return;
        }
        yuv_frame raw;
        double squared = 0, samples = 0;
        int64_t n = 0;
        decode_media(media, [&](const AVStream *stream, const AVFrame *frame) {
            if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                return;
            bool rings = scene == scene_rings;
            capture_pass();
            std::vector<int16_t> audio(2 * 44100);
            capture_audio(n++, fps, audio.data());
            if (!rings)
                return;
            screen_to_yuv(screen, &raw);
            squared += squared_error(frame, raw);
            samples += 800 * 600 * 1.5;
        });
        avformat_close_input(&media);
        state.counters["psnr_db"] = rings_psnr_db = psnr_db(squared, samples);
        state.counters["rings_frames"] = samples / (800 * 600 * 1.5);
    }
    std::filesystem::remove_all(bench_out);
}
BENCHMARK(mp4_rings_psnr)->Iterations(1)->Unit(benchmark::kSecond);

// The verdict goes by the wall clock; the CPU time beside it is the steadier figure on a busy
// machine (the encoder's threads count in it, so on two idle cores the wall clock is lower).
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printf("\n%-22s %12s %12s %8s\n", "whole show at 60 fps", "wall/show", "cpu/show", "target");
    for (const capture_target &t : capture_targets)
        if (t.wall_ratio >= 0)
            printf("%-22s %12.3f %12.3f %8.2f %s\n", t.name, t.wall_ratio, t.cpu_ratio, t.target,
                   t.wall_ratio <= t.target ? "met" : "MISSED");
    if (rings_psnr_db >= 0)
        printf("%-22s %9.2f dB %12s %5.0f dB %s\n", "mp4 PSNR, rings", rings_psnr_db, "", psnr_target_db,
               rings_psnr_db >= psnr_target_db ? "met" : "MISSED");
    benchmark::Shutdown();
    return 0;
}
