// The show's passes under Wine against native Linux, on one private X server in one run: runs
// show_pass_bench natively and its Windows build under Wine in turn, three rounds, and prints the
// time per pass in the trail and in the rings of each, their ratios (Wine over native, target at
// most 1.3), and whether the two builds' rings screens are the same at the same rates. Natively
// sdl12-compat waits for the display's refresh in each present and Wine's GDI does not: the
// ratio is taken against the native show with that wait off (SDL12COMPAT_SYNC_TO_VBLANK=0), the
// same work, and the native show as shipped is shown beside it.
//   show_pass_compare show_pass_bench.exe [PASSES]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/x11.h"

struct pass_result {
    std::map<std::string, double> ms;           // trail_ms_per_pass, rings_ms_per_pass
    std::map<int, std::string> rings_hashes;    // frame count: screen hash
};

static pass_result read_result(const std::string &path)
{
    pass_result result;
    std::ifstream in(path);
    std::string key;
    while (in >> key) {
        if (key == "rings_frame") {
            int frame;
            std::string hash;
            in >> frame >> hash;
            result.rings_hashes[frame] = hash;
        } else {
            in >> result.ms[key];
        }
    }
    return result;
}

static std::string machine(void)
{
    std::ifstream cpu("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpu, line))
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    return "unknown processor";
}

static std::string load_average(void)
{
    std::ifstream load("/proc/loadavg");
    std::string one;
    load >> one;
    return one;
}

static double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int main(int argc, char **argv)
{
    if (argc < 2 || access(argv[1], R_OK) != 0) {
        fprintf(stderr, "usage: show_pass_compare show_pass_bench.exe [PASSES]\n");
        return 2;
    }
    std::string exe = std::filesystem::absolute(argv[1]), passes = argc > 2 ? argv[2] : "300";
    if (atoi(passes.c_str()) < 1) {
        fprintf(stderr, "show_pass_compare: PASSES '%s' is not a number above 0\n", passes.c_str());
        return 2;
    }
    xvfb server("800x600x24");
    temp_dir io;
    std::string prefix = io.file("prefix");
    run_result made = run_program({"/bin/bash", WINE_PREFIX_SCRIPT, prefix}, {}, "");
    if (!server.ready || made.status != 0) {
        fprintf(stderr, "show_pass_compare: no private X server, or no Wine prefix: %s\n", made.err.c_str());
        return 1;
    }
    printf("machine             %s, %ld cores; load average %s at the start\n", machine().c_str(),
           sysconf(_SC_NPROCESSORS_ONLN), load_average().c_str());
    std::map<std::string, std::vector<double>> native_ms, synced_ms, wine_ms;
    pass_result native, synced, wine;
    for (int round = 0; round < 3; round++) {
        process_options options;
        options.unset = {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "WAYLAND_DISPLAY"};
        options.env = {"DISPLAY=" + server.display, "SDL_VIDEODRIVER=x11"};
        options.cwd = io.path;
        options.out = options.err = "/dev/null";
        child_process(std::vector<std::string>{SHOW_PASS_BENCH, "synced.txt", passes}, options).wait_exit(-1);
        options.env.push_back("SDL12COMPAT_SYNC_TO_VBLANK=0");
        child_process(std::vector<std::string>{SHOW_PASS_BENCH, "native.txt", passes}, options).wait_exit(-1);
        options.env = {"DISPLAY=" + server.display, "WINEPREFIX=" + prefix, "WINEDEBUG=-all",
                       "WINEDLLOVERRIDES=mscoree,mshtml="};
        child_process(std::vector<std::string>{"/usr/bin/wine", exe, "wine.txt", passes}, options).wait_exit(-1);
        native = read_result(io.file("native.txt"));
        synced = read_result(io.file("synced.txt"));
        wine = read_result(io.file("wine.txt"));
        for (const char *key : {"trail_ms_per_pass", "rings_ms_per_pass"}) {
            native_ms[key].push_back(native.ms[key]);
            synced_ms[key].push_back(synced.ms[key]);
            wine_ms[key].push_back(wine.ms[key]);
        }
        printf("round %d             trail %.3f / %.3f / %.3f ms, rings %.3f / %.3f / %.3f ms a pass (Wine / native / "
               "native waiting for the refresh)\n", round + 1, wine.ms["trail_ms_per_pass"], native.ms["trail_ms_per_pass"],
               synced.ms["trail_ms_per_pass"], wine.ms["rings_ms_per_pass"], native.ms["rings_ms_per_pass"],
               synced.ms["rings_ms_per_pass"]);
    }
    run_program({"/usr/bin/wineserver", "-k"}, {"WINEPREFIX=" + prefix}, "");
    for (const char *key : {"trail_ms_per_pass", "rings_ms_per_pass"}) {
        double w = median(wine_ms[key]), n = median(native_ms[key]), v = median(synced_ms[key]);
        printf("%-19s Wine %.3f ms, native %.3f ms: ratio %.2f (target <= 1.3); native waiting for the refresh "
               "%.3f ms\n", key, w, n, n > 0 ? w / n : 0, v);
    }
    int same = 0;
    for (auto &[frame, hash] : native.rings_hashes)
        same += wine.rings_hashes.count(frame) && wine.rings_hashes[frame] == hash;
    printf("rings screens       %d of %zu frames the same under Wine as natively (%zu hashed under Wine)\n", same,
           native.rings_hashes.size(), wine.rings_hashes.size());
    printf("load average        %s at the end\n", load_average().c_str());
    return native.rings_hashes.empty() || wine.rings_hashes.empty() ? 1 : 0;
}
