// nuvcapture.exe under Wine against the Linux build's nuvcapture, on the same machine in one run:
// the first 30 s of the show as an MP4 at 800x600 and at 1080p, each timed by the wall clock
// (Wine's start included) and by its process's CPU time (wineserver's own not counted), the two
// builds' runs taken in turn, the median of each kept. Outputs go to a tmpfs (/dev/shm).
//   windows_capture_bench [RUNS]   (default 3)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu_seconds.h"
#include "support/files.h"
#include "support/process.h"

constexpr double target_ratio = 1.5;  // Wine's time over Linux's

struct capture_size {
    const char *name;
    std::vector<std::string> arguments;
};
static const capture_size sizes[] = {
    {"800x600", {}},
    {"1080p", {"--size", "1080p"}},
};

struct timing {
    std::vector<double> wall, cpu;
};

static double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

static std::vector<std::string> wine_settings(const std::string &prefix)
{
    return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
}

// One capture of the first 30 s in the tests' data folder; false if it failed.
static bool time_one(const std::vector<std::string> &program, const std::vector<std::string> &env,
                     const std::string &output, const capture_size &size, timing *into)
{
    std::vector<std::string> argv = program;
    for (const char *word : {"-y", "-o", output.c_str(), "--seconds", "30"})
        argv.push_back(word);
    argv.insert(argv.end(), size.arguments.begin(), size.arguments.end());
    process_options options;
    options.env = env;
    options.cwd = BENCH_SHOW_DIR;
    options.out = options.err = "/dev/null";
    auto started = std::chrono::steady_clock::now();
    child_process capture(argv, options);
    if (capture.wait_exit(-1) != 0)
        return false;
    into->wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    into->cpu.push_back(rusage_seconds(capture.usage));
    return true;
}

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 3;
    temp_dir prefix_dir;
    std::string prefix = prefix_dir.file("prefix");
    if (run_program({"/bin/bash", WINE_PREFIX_SCRIPT, prefix}, {}, "").status != 0) {
        fprintf(stderr, "windows_capture_bench: cannot make a Wine prefix\n");
        return 1;
    }
    std::vector<std::string> env = wine_settings(prefix);
    run_program({"/usr/bin/wineserver", "-p"}, env, "");  // one wineserver for every run, as on a desktop
    run_program({"/usr/bin/wine", NUVCAPTURE_EXE, "--version"}, env, "");
    char out_dir[] = "/dev/shm/windows_capture_bench_XXXXXX";
    if (!mkdtemp(out_dir)) {
        perror("windows_capture_bench: /dev/shm");
        return 1;
    }
    std::string output = std::string(out_dir) + "/take.mp4";
    printf("%-8s %12s %12s %8s %12s %12s %8s %8s\n", "size", "linux s", "wine s", "ratio", "linux cpu",
           "wine cpu", "ratio", "target");
    for (const capture_size &size : sizes) {
        timing on_linux, on_wine;
        for (int run = 0; run < runs; run++)
            if (!time_one({NUVCAPTURE_PATH}, {}, output, size, &on_linux) ||
                !time_one({"/usr/bin/wine", NUVCAPTURE_EXE}, env, output, size, &on_wine)) {
                fprintf(stderr, "windows_capture_bench: a capture at %s failed\n", size.name);
                return 1;
            }
        double ratio = median(on_wine.wall) / median(on_linux.wall);
        printf("%-8s %12.2f %12.2f %8.3f %12.2f %12.2f %8.3f %8.2f %s\n", size.name, median(on_linux.wall),
               median(on_wine.wall), ratio, median(on_linux.cpu), median(on_wine.cpu),
               median(on_wine.cpu) / median(on_linux.cpu), target_ratio, ratio <= target_ratio ? "met" : "MISSED");
    }
    unlink(output.c_str());
    rmdir(out_dir);
    run_program({"/usr/bin/wineserver", "-k"}, env, "");
    return 0;
}
