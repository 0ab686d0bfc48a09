// The show's passes under Wine against native Linux, on one private X server in one run: runs
// show_pass_bench natively and its Windows build under Wine in turn, three rounds, and prints the
// time per pass in the trail and in the rings of each, their ratios (Wine over native, target at
// most 1.1 as shipped, each waiting for the display's refresh in every present, and 1.3 for the
// same work with that wait off), and whether the two builds' rings screens are the same at the
// same rates.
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
    // The two builds as shipped, their presents waiting for the display's refresh, and the same
    // work with that wait off (SDL12COMPAT_SYNC_TO_VBLANK=0, which the Windows build heeds too).
    struct run {
        const char *name;
        bool wine, synced;
        pass_result result;
        std::map<std::string, std::vector<double>> ms;
    };
    run runs[] = {{"Wine as shipped", true, true, {}, {}}, {"native as shipped", false, true, {}, {}},
                  {"Wine, no wait", true, false, {}, {}}, {"native, no wait", false, false, {}, {}}};
    const char *keys[] = {"trail_ms_per_pass", "rings_ms_per_pass"};
    for (int round = 0; round < 3; round++) {
        for (run &r : runs) {
            process_options options;
            options.unset = {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "WAYLAND_DISPLAY", "SDL12COMPAT_SYNC_TO_VBLANK"};
            options.env = {"DISPLAY=" + server.display};
            if (!r.synced)
                options.env.push_back("SDL12COMPAT_SYNC_TO_VBLANK=0");
            options.cwd = io.path;
            options.out = options.err = "/dev/null";
            std::vector<std::string> argv = {SHOW_PASS_BENCH, "result.txt", passes};
            if (r.wine) {
                options.env.insert(options.env.end(), {"WINEPREFIX=" + prefix, "WINEDEBUG=-all",
                                                       "WINEDLLOVERRIDES=mscoree,mshtml="});
                argv = {"/usr/bin/wine", exe, "result.txt", passes};
            } else {
                options.env.push_back("SDL_VIDEODRIVER=x11");
            }
            std::filesystem::remove(io.file("result.txt"));
            child_process(argv, options).wait_exit(-1);
            r.result = read_result(io.file("result.txt"));
            for (const char *key : keys)
                r.ms[key].push_back(r.result.ms[key]);
            printf("round %d             %-18s trail %.3f ms, rings %.3f ms a pass\n", round + 1, r.name,
                   r.result.ms["trail_ms_per_pass"], r.result.ms["rings_ms_per_pass"]);
        }
    }
    run_program({"/usr/bin/wineserver", "-k"}, {"WINEPREFIX=" + prefix}, "");
    for (const char *key : keys) {
        double shipped = median(runs[0].ms[key]) / median(runs[1].ms[key]);
        double same_work = median(runs[2].ms[key]) / median(runs[3].ms[key]);
        printf("%-19s as shipped: Wine %.3f ms, native %.3f ms, ratio %.2f (target <= 1.1); no wait: Wine %.3f ms, "
               "native %.3f ms, ratio %.2f (target <= 1.3)\n", key, median(runs[0].ms[key]), median(runs[1].ms[key]),
               shipped, median(runs[2].ms[key]), median(runs[3].ms[key]), same_work);
    }
    pass_result &native = runs[3].result, &wine = runs[2].result;
    int same = 0;
    for (auto &[frame, hash] : native.rings_hashes)
        same += wine.rings_hashes.count(frame) && wine.rings_hashes[frame] == hash;
    printf("rings screens       %d of %zu frames the same under Wine as natively (%zu hashed under Wine)\n", same,
           native.rings_hashes.size(), wine.rings_hashes.size());
    printf("load average        %s at the end\n", load_average().c_str());
    return native.rings_hashes.empty() || wine.rings_hashes.empty() ? 1 : 0;
}
