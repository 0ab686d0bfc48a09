// Captures by the nuvcapture program at 60 fps, each timed against the length of what it
// captures (the whole show, or its first 10 s, which are still pictures only), with the file's
// size; then the MP4s' fidelity: PSNR over the rings against the pictures the capture drew,
// and over the trail against the screen's own colours, with the trail's mean blue on both. Outputs go to a tmpfs
// (/dev/shm), so the disk is not timed. Pick rows with --benchmark_filter (e.g. 'first_10s').
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/bands.h"
#include "capture/capture.h"
#include "capture/picture.h"
#include "capture/scale.h"
#include "cpu_seconds.h"
#include "driver/display.h"
#include "driver/timeline.h"
#include "frame_error.h"
#include "support/media_decode.h"
#include "support/process.h"

constexpr int fps = 60;

// One capture: its arguments (the output name under the bench's directory first), the seconds
// it covers (below 0: the whole show), the target for its wall-clock ratio and, where one is
// set, for its size.
struct capture_row {
    const char *name, *output;
    std::vector<std::string> arguments;
    double seconds, target, size_target_mb;
    double wall_ratio = -1, cpu_ratio = -1, size_mb = -1;  // filled in by the run
};
static capture_row capture_rows[] = {
    {"raw_pair_800x600", "raw", {}, -1, 0.1, 0},
    {"mp4_800x600", "sd.mp4", {}, -1, 0.25, 0},
    {"mp4_800x600_vfr", "sdv.mp4", {"--vfr"}, -1, 0.25, 0},
    {"mp4_1080p", "hd.mp4", {"--size", "1080p"}, -1, 0.4, 0},
    {"mp4_1080p_vfr", "hdv.mp4", {"--size", "1080p", "--vfr"}, -1, 0.4, 0},
    {"mp4_1080p_first_10s", "hd10.mp4", {"--size", "1080p", "--seconds", "10"}, 10, 0.1, 0},
    {"mp4_1440p", "qhd.mp4", {"--size", "1440p"}, -1, 1.2, 0},
    {"mp4_2160p_first_10s", "uhd10.mp4", {"--size", "2160p", "--seconds", "10"}, 10, 0.3, 0},
    {"mp4_2160p", "uhd.mp4", {"--size", "2160p"}, -1, 1.2, 0},
    {"lossless_mkv", "master.mkv", {}, -1, 0.3, 600},
    {"lossless_mkv_first_10s", "master10.mkv", {"--seconds", "10"}, 10, 0.1, 0},
    // Through the first seconds of the trail, for its colour at the sizes an uploader may choose.
    {"mp4_800x600_first_26s", "sd26.mp4", {"--seconds", "26"}, 26, 0.25, 0},
    {"mp4_1080p_first_26s", "hd26.mp4", {"--size", "1080p", "--seconds", "26"}, 26, 0.4, 0},
    {"mp4_2160p_first_26s", "uhd26.mp4", {"--size", "2160p", "--seconds", "26"}, 26, 1.2, 0},
};

// An MP4's fidelity over the rings and the trail, measured once its capture has run.
struct fidelity_row {
    const char *name, *output;
    int width, height;
    double rings_psnr = -1, trail_psnr = -1, trail_blue_screen = -1, trail_blue_video = -1;
};
static fidelity_row fidelity_rows[] = {
    {"fidelity_800x600", "sd.mp4", 800, 600},
    {"fidelity_1080p", "hd.mp4", 1920, 1080},
    {"fidelity_2160p", "uhd.mp4", 3840, 2160},
    {"trail_800x600", "sd26.mp4", 800, 600},
    {"trail_1080p", "hd26.mp4", 1920, 1080},
    {"trail_2160p", "uhd26.mp4", 3840, 2160},
};
constexpr double psnr_target_db = 42;

static std::string bench_out;  // a directory on tmpfs

// The resample alone, ms a frame (wall clock, all cores' bands; CPU, all threads'), over a screen
// of random pixels: the one worked on the screen's own pixels, and the library's.
struct resample_row {
    const char *name;
    int width, height;
    double own_ms = -1, own_cpu_ms = -1, library_ms = -1, library_cpu_ms = -1;
};
static resample_row resample_rows[] = {
    {"resample_1080p", 1920, 1080},
    {"resample_1440p", 2560, 1440},
    {"resample_2160p", 3840, 2160},
};
constexpr int resample_frames = 60;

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

// Wall-clock seconds of one nuvcapture run; its CPU seconds, every thread's, in *cpu (on a busy
// machine the wall clock says more about the neighbours than about the capture).
static double run_capture_program(const std::vector<std::string> &arguments, double *cpu)
{
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> argv = {NUVCAPTURE_PATH, "-y"};  // a repetition replaces its file
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process_options options;
    options.err = "/dev/null";
    child_process capture(argv, options);
    int status = capture.wait_exit(-1);
    *cpu = rusage_seconds(capture.usage);
    return status == 0 ? std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() : -1;
}

static double megabytes(const std::string &path)
{
    std::error_code error;
    auto bytes = std::filesystem::file_size(path, error);
    return error ? 0 : (double)bytes / 1e6;
}

static void time_capture(benchmark::State &state, capture_row *row)
{
    double span = row->seconds < 0 ? show_seconds() : row->seconds;
    std::vector<std::string> arguments = {"-o", bench_out + "/" + row->output};
    arguments.insert(arguments.end(), row->arguments.begin(), row->arguments.end());
    for (auto _ : state) {
        double cpu = 0, seconds = run_capture_program(arguments, &cpu);
        if (seconds < 0) {
            state.SkipWithError("nuvcapture failed");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["wall_ratio"] = row->wall_ratio = seconds / span;
        state.counters["cpu_ratio"] = row->cpu_ratio = cpu / span;
    }
    std::string path = bench_out + "/" + row->output;
    bool raw = std::string(row->output) == "raw";
    state.counters["mb"] = row->size_mb = raw ? megabytes(path + ".y4m") + megabytes(path + ".wav") : megabytes(path);
    bool kept = false;  // the MP4s the fidelity rows read stay until they have
    for (const fidelity_row &f : fidelity_rows)
        kept = kept || std::string(f.output) == row->output;
    if (raw) {
        std::filesystem::remove(path + ".y4m");
        std::filesystem::remove(path + ".wav");
    } else if (!kept) {
        std::filesystem::remove(path);
    }
}

static void show_length(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(show_seconds());
}
BENCHMARK(show_length)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The trail's colour against the screen itself, where 4:2:0 loses it: each screen pixel beside
// the decoded video at the centre of that pixel's place, both in RGB (studio range, the
// conversion's matrix). Sums the squared error over all channels and pixels, and the blue of
// the lit pixels on the screen and in the video.
static void add_screen_colour(const AVFrame *decoded, const scale_fit &fit, bool bt709, double sums[5])
{
    double kv = bt709 ? 1.793 : 1.596, kgu = bt709 ? 0.213 : 0.392, kgv = bt709 ? 0.533 : 0.813,
           ku = bt709 ? 2.112 : 2.018;
    for (int sy = 0; sy < 600; sy++)
        for (int sx = 0; sx < 800; sx++) {
            uint16_t p = ((const uint16_t *)((const uint8_t *)screen->pixels + (size_t)sy * screen->pitch))[sx];
            int r5 = p >> 11, g6 = p >> 5 & 63, b5 = p & 31;
            double want[3] = {(double)(r5 << 3 | r5 >> 2), (double)(g6 << 2 | g6 >> 4), (double)(b5 << 3 | b5 >> 2)};
            int x = fit.x + (int)((sx + 0.5) * fit.w / 800), y = fit.y + (int)((sy + 0.5) * fit.h / 600);
            double l = 1.164 * (decoded->data[0][(size_t)y * decoded->linesize[0] + x] - 16);
            double u = decoded->data[1][(size_t)(y / 2) * decoded->linesize[1] + x / 2] - 128.0;
            double v = decoded->data[2][(size_t)(y / 2) * decoded->linesize[2] + x / 2] - 128.0;
            double got[3] = {l + kv * v, l - kgu * u - kgv * v, l + ku * u};
            for (int c = 0; c < 3; c++) {
                double d = std::fmin(255, std::fmax(0, got[c])) - want[c];
                sums[0] += d * d;
            }
            sums[1] += 3;
            if (p != 0) {
                sums[2] += want[2];
                sums[3] += std::fmin(255, std::fmax(0, got[2]));
                sums[4] += 1;
            }
        }
}

// The MP4 decoded beside the show started here but not yet run (in a child process, so that
// each MP4 has it fresh), at the capture's rate: a frame decoded stands until the next one's time
// stamp, as the still stretches are coded once. Every second frame of the rings and of the trail
// compared with the picture the capture drew for it. Gives PSNR over rings and trail, and the
// trail's blues.
static bool fidelity_of(const std::string &path, int width, int height, double results[4])
{
    AVFormatContext *media = open_media(path);
    if (!media)
        return false;
    capture_options options;
    options.format = capture_mp4;
    options.width = width;
    options.height = height;
    bands_start(machine_cores());
    picture_open(options);
    AVFrame *drawn = picture_new(options);
    scale_fit fit = fit_screen(800, 600, width, height);
    double rings[2] = {}, trail[5] = {};  // squared error and samples; the trail's blue sums
    int64_t n = 0;
    std::vector<int16_t> audio(2 * 44100);
    AVFrame *standing = nullptr;  // the last frame decoded: it stands until the next one's time
    auto compare_pass = [&] {
        scene_id drawing = scene;
        capture_pass();
        capture_audio(n++, fps, audio.data());
        if ((drawing != scene_rings && drawing != scene_sine_trail) || n % 2)
            return;
        picture_draw(options, drawn);
        if (drawing == scene_rings)
            add_error(standing, drawn, fit, &rings[0], &rings[1]);
        else
            add_screen_colour(standing, fit, height >= 720, trail);
    };
    decode_media(media, [&](const AVStream *stream, const AVFrame *frame) {
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            return;
        int64_t at = av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, fps});
        while (standing && n < at)
            compare_pass();
        av_frame_free(&standing);
        standing = av_frame_clone(frame);
        compare_pass();
    });
    av_frame_free(&standing);
    avformat_close_input(&media);
    auto psnr = [](const double *sums) { return 10 * std::log10(255.0 * 255.0 / (sums[0] / sums[1])); };
    results[0] = psnr(rings);
    results[1] = psnr(trail);
    results[2] = trail[2] / trail[4];
    results[3] = trail[3] / trail[4];
    return true;
}

static void measure_fidelity(benchmark::State &state, fidelity_row *row)
{
    show_seconds();
    std::string path = bench_out + "/" + row->output;
    for (auto _ : state) {
        double results[4] = {-1, -1, -1, -1};
        int ends[2];
        if (pipe(ends) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        pid_t pid = fork();
        if (pid == 0) {
            bool ok = fidelity_of(path, row->width, row->height, results);
            _exit(ok && write(ends[1], results, sizeof results) == (ssize_t)sizeof results ? 0 : 1);
        }
        close(ends[1]);
        bool got = read(ends[0], results, sizeof results) == (ssize_t)sizeof results;
        close(ends[0]);
        waitpid(pid, nullptr, 0);
        if (!got) {
            state.SkipWithError("no MP4 to measure: run its capture in the same run");
            return;
        }
        state.counters["rings_psnr_db"] = row->rings_psnr = results[0];
        state.counters["trail_psnr_db"] = row->trail_psnr = results[1];
        state.counters["trail_blue_screen"] = row->trail_blue_screen = results[2];
        state.counters["trail_blue_video"] = row->trail_blue_video = results[3];
    }
    std::filesystem::remove(path);
}

// Wall and CPU ms a frame of resample_frames resamples of the random screen.
static void time_resample(const resample_row &row, bool library_only, double *wall_ms, double *cpu_ms)
{
    capture_options options;
    options.format = capture_mp4;
    options.width = row.width;
    options.height = row.height;
    scale_open(800, 600, row.width, row.height, row.height >= 720, library_only);
    AVFrame *frame = picture_new(options);
    scale_screen(screen, frame);  // the first touches the buffers
    double cpu = cpu_seconds();
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < resample_frames; i++)
        scale_screen(screen, frame);
    *wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() /
               resample_frames;
    *cpu_ms = (cpu_seconds() - cpu) * 1000 / resample_frames;
    av_frame_free(&frame);
    scale_close();
}

static void measure_resample(benchmark::State &state, resample_row *row)
{
    SDL_Surface *shown = screen;
    screen = SDL_CreateRGBSurface(0, 800, 600, 16, 0xf800, 0x07e0, 0x001f, 0);
    uint32_t random = 5;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) {
            random = random * 1664525 + 1013904223;
            ((uint16_t *)((uint8_t *)screen->pixels + (size_t)y * screen->pitch))[x] = (uint16_t)(random >> 16);
        }
    bands_start(machine_cores());
    for (auto _ : state) {
        time_resample(*row, false, &row->own_ms, &row->own_cpu_ms);
        time_resample(*row, true, &row->library_ms, &row->library_cpu_ms);
        state.SetIterationTime(row->own_ms / 1000);
        state.counters["own_ms"] = row->own_ms;
        state.counters["own_cpu_ms"] = row->own_cpu_ms;
        state.counters["library_ms"] = row->library_ms;
        state.counters["library_cpu_ms"] = row->library_cpu_ms;
    }
    bands_stop();
    SDL_FreeSurface(screen);
    screen = shown;
}

static void print_load(const char *when)
{
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        printf("load average %s: %.2f, %.2f, %.2f\n", when, load[0], load[1], load[2]);
}

static void print_table(void)
{
    print_load("at the end");
    printf("\n%-24s %10s %10s %8s %10s %8s\n", "capture at 60 fps", "wall/span", "cpu/span", "target", "MB", "");
    for (const capture_row &r : capture_rows)
        if (r.wall_ratio >= 0) {
            bool size_met = r.size_target_mb <= 0 || r.size_mb <= r.size_target_mb;
            printf("%-24s %10.3f %10.3f %8.2f %10.1f %s\n", r.name, r.wall_ratio, r.cpu_ratio, r.target, r.size_mb,
                   r.wall_ratio <= r.target && size_met ? "met" : "MISSED");
        }
    printf("\n%-24s %12s %12s %12s %12s\n", "resample, ms a frame", "own wall", "own CPU", "library wall",
           "library CPU");
    for (const resample_row &r : resample_rows)
        if (r.own_ms >= 0)
            printf("%-24s %12.2f %12.2f %12.2f %12.2f\n", r.name, r.own_ms, r.own_cpu_ms, r.library_ms,
                   r.library_cpu_ms);
    printf("\n%-24s %12s %12s %22s\n", "MP4 fidelity", "rings PSNR", "trail PSNR", "trail blue screen/video");
    for (const fidelity_row &f : fidelity_rows)
        if (f.trail_psnr >= 0) {
            bool rings = f.rings_psnr >= 0;  // not a number where the capture stops before the rings
            printf("%-24s %9.2f dB %9.2f dB %14.0f / %3.0f   %s\n", f.name, rings ? f.rings_psnr : 0.0, f.trail_psnr,
                   f.trail_blue_screen, f.trail_blue_video,
                   !rings ? "(no rings)" : f.rings_psnr >= psnr_target_db ? "rings met" : "rings MISSED");
        }
}

// The verdict goes by the wall clock; the CPU time beside it is the steadier figure on a busy
// machine (the encoder's threads count in it, so on idle cores the wall clock is lower).
int main(int argc, char **argv)
{
    for (capture_row &r : capture_rows)
        benchmark::RegisterBenchmark(r.name, time_capture, &r)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    for (fidelity_row &f : fidelity_rows)
        benchmark::RegisterBenchmark(f.name, measure_fidelity, &f)->Iterations(1)->Unit(benchmark::kSecond);
    for (resample_row &r : resample_rows)
        benchmark::RegisterBenchmark(r.name, measure_resample, &r)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    print_load("at the start");
    benchmark::RunSpecifiedBenchmarks();
    print_table();
    std::filesystem::remove_all(bench_out);
    benchmark::Shutdown();
    return 0;
}
