// Sync check: on a private sound server with a null sink, records the sink's monitor while the
// show's music plays, and reports how far from the music heard are the position the sound layer
// reports, or (--show) the whole show's first present of each scene. Run by sync_check.sh.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/motion_check.h"
#include "driver/program_end.h"
#include "driver/scene_cuts.h"
#include "media/music.h"
#include "sound/sound.h"
#include "sound/sound_output_keeper.h"
#include "support/heard_music.h"
#include "support/pulse.h"
#include "support/screen_watch.h"
#include "support/weston.h"
#include "support/x11.h"

// Ctrl-C or SIGTERM: every wait ends, and the servers and the show are stopped on the way out.
static volatile sig_atomic_t stop_signal;
static void on_stop_signal(int signal) { stop_signal = signal; }

static double load_average(void)
{
    double load = -1;
    FILE *f = fopen("/proc/loadavg", "r");
    if (f) {
        if (fscanf(f, "%lf", &load) != 1)
            load = -1;
        fclose(f);
    }
    return load;
}

// How often the output ran dry in the recording, and how loaded the machine was.
static void report_dry_and_load(const heard_map &map, double load_before)
{
    printf("output ran dry      %d times, %.1f ms of silence in all\n", map.gaps, map.gap_frames * 1000.0 / map.rate);
    printf("load average        %.2f before, %.2f after (%ld cores)\n", load_before, load_average(),
           sysconf(_SC_NPROCESSORS_ONLN));
}

// The sink plays at its own clock's rate, which strays from the nominal one by tens of parts per
// million (the null sink here plays about 80 in a million fast of the monotonic clock): fitted to the
// monitor's stamps, the rate that maps the time of each recorded frame. Stamps that stray more
// than a millisecond from the line (while the sink's latency changes) are left out and it is fitted
// again.
struct sink_line {
    double first_ns;       // when recorded frame 0 is heard
    double frames_per_ns;  // the sink's rate
};
static sink_line fit_sink_line(const monitor_recording &recording, const heard_map &map)
{
    double nominal = (double)map.rate / 1e9, slope = nominal, offset = map.start_ns;
    for (int pass = 0; pass < 3; pass++) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (auto [frame, heard_ns] : recording.times) {
            double predicted = offset + (double)frame / slope;
            if (std::fabs((double)heard_ns - predicted) > 1e6)
                continue;
            double x = (double)frame, y = (double)heard_ns;
            n++, sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        double spread = n * sxx - sx * sx;
        if (n < 10 || spread <= 0)
            return {map.start_ns, nominal};
        double ns_per_frame = (n * sxy - sx * sy) / spread;
        offset = (sy - ns_per_frame * sx) / n;
        slope = 1 / ns_per_frame;
    }
    if (std::fabs(slope / nominal - 1) > 1e-3)
        return {map.start_ns, nominal};  // a rate off by more is no fit
    return {offset, slope};
}

// A reading's time moved onto the map's nominal time line: the time at which the map has the sink
// at the frame the fitted line has it playing then.
static int64_t on_sink_time(int64_t at_ns, const heard_map &map, const sink_line &line)
{
    double recorded = ((double)at_ns - line.first_ns) * line.frames_per_ns;
    return (int64_t)std::llround(map.start_ns + recorded * 1e9 / map.rate);
}

// What the server says of the layer's stream, read every 100 ms while it plays: the sink input's
// buffer_usec + sink_usec, in ms (PipeWire's PulseAudio protocol says 0 for both), and its sample
// format (under Wine, WASAPI and waveout hand the server the show's 16-bit frames, DirectSound
// its mixer's 32-bit floats).
struct server_latency {
    std::vector<double> stream_ms;
    std::string format;
    std::atomic<bool> stop{false};
};

static void on_sink_input(pa_context *, const pa_sink_input_info *info, int eol, void *userdata)
{
    auto *latency = (server_latency *)userdata;
    char format[PA_SAMPLE_SPEC_SNPRINT_MAX];
    if (!eol && info) {
        latency->stream_ms.push_back((double)(info->buffer_usec + info->sink_usec) / 1000.0);
        latency->format = pa_sample_spec_snprint(format, sizeof format, &info->sample_spec);
    }
}

static void read_server_latency(monitor_recording &recording, server_latency &latency)
{
    while (!latency.stop.load() && !stop_signal) {
        ask_sink_inputs(recording, on_sink_input, &latency, [] { return stop_signal != 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// A second recording of the same sink through the PulseAudio protocol, begun a second into the
// music: where it has the music heard against where the first has it is the error of that
// protocol's stamps (within a millisecond or two on PulseAudio; on PipeWire's PulseAudio protocol,
// which stamps each recording by an amount of its own, several ms and up to tens).
static void report_monitor_agreement(const monitor_recording &first, const monitor_recording &second,
                                     const std::vector<int16_t> &music)
{
    heard_map a = map_heard_music(first, music), b = map_heard_music(second, music);
    std::vector<double> apart;
    for (double ms = 2000; ms < (double)music.size() / 2 / 44.1; ms += 1000)
        if (a.heard_ns(ms) >= 0 && b.heard_ns(ms) >= 0)
            apart.push_back((b.heard_ns(ms) - a.heard_ns(ms)) / 1e6);
    if (apart.empty()) {
        printf("second recording    does not tell\n");
        return;
    }
    std::sort(apart.begin(), apart.end());
    printf("second recording    has the music heard %+.1f ms from where the first has it (median of %zu)\n",
           apart[apart.size() / 2], apart.size());
}

static void report_server_latency(std::vector<double> ms, const std::string &format = "")
{
    if (!format.empty())
        printf("server's stream     %s\n", format.c_str());
    if (ms.empty()) {
        printf("server's latency    not told\n");
        return;
    }
    std::sort(ms.begin(), ms.end());
    printf("server's latency    %.1f .. %.1f ms, median %.1f, for the stream (buffer + sink, %zu looks)\n", ms.front(),
           ms.back(), ms[ms.size() / 2], ms.size());
}

// Reads the sound layer's position about every half millisecond, to the end: the position as
// heard, without the lead the show's timeline adds for its presents (measured with --show).
static std::vector<position_reading> play_and_read(double seconds)
{
    std::vector<position_reading> readings;
    play_music();
    int64_t until = monotonic_now_ns() + (int64_t)(seconds * 1e9);
    while (monotonic_now_ns() < until && !stop_signal) {
        readings.push_back(take_reading([] { return sound_stream_time(music_stream); }));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    stop_music();
    return readings;
}

static void report(const std::vector<position_reading> &readings, const heard_map &map, double load_before)
{
    sync_errors errors = measure_errors(readings, map);
    double sum = 0;
    for (double e : errors.signed_ms)
        sum += e;
    double mean = errors.signed_ms.empty() ? 0 : sum / (double)errors.signed_ms.size();
    printf("readings compared   %zu of %zu (the rest held up while read, or outside the music)\n", errors.signed_ms.size(), readings.size());
    printf("|error| median      %.2f ms   (target <= 5)\n", errors.median_abs);
    printf("|error| 95th pct    %.2f ms\n", errors.p95_abs);
    printf("|error| worst       %.2f ms   (target <= 17)\n", errors.worst_abs);
    printf("error mean          %+.2f ms  (+ ahead of the heard music, - behind it)\n", mean);
    printf("worst lead / lag    %.2f / %.2f ms\n", errors.worst_lead, errors.worst_lag);
    // A reading held up by the scheduler sees the position move on by that time too: the step
    // that counts is what it moved beyond the time between the readings. Readings are half a
    // millisecond apart: a longer gap is the process not run at all, and the output's thread was
    // likely held up too.
    double largest_step = 0, longest_gap = 0;
    for (size_t i = 1; i < readings.size(); i++) {
        double between_ms = (double)(readings[i].at_ns - readings[i - 1].at_ns) / 1e6;
        largest_step = std::max(largest_step, readings[i].reported_ms - readings[i - 1].reported_ms - between_ms);
        longest_gap = std::max(longest_gap, between_ms);
    }
    printf("largest step        %.1f ms beyond the time between readings\n", largest_step);
    printf("reader held up      %.1f ms at the longest\n", longest_gap);
    for (int32_t cut : scene_cuts) {
        auto crossing = std::find_if(readings.begin(), readings.end(),
                                     [cut](const position_reading &r) { return r.reported_ms > cut; });
        if (crossing == readings.end()) {
            printf("cut at %5d ms      not reached\n", cut);
            continue;
        }
        double heard = map.heard_ms(crossing->at_ns);
        printf("cut at %5d ms      reported %d, heard %.1f: error %+.1f ms\n", cut, crossing->reported_ms,
               heard, crossing->reported_ms - heard);
    }
    report_dry_and_load(map, load_before);
}

// The show's presents from the present log: when each was called and returned, and whether a
// picture was blitted or the screen filled since the one before, and when that began.
struct present {
    int64_t called_ns, returned_ns, drawn_ns;
    bool after_blit, after_fill;
};
static std::vector<present> read_presents(const std::string &log)
{
    std::vector<present> presents;
    bool blit = false, fill = false;
    int64_t drawn = 0;
    FILE *f = fopen(log.c_str(), "r");
    char kind;
    long long called, returned;
    while (f && fscanf(f, " %c %lld %lld", &kind, &called, &returned) == 3) {
        if (kind == 'B' || kind == 'R') {
            if (!blit && !fill)
                drawn = called;
            (kind == 'B' ? blit : fill) = true;
        } else {
            presents.push_back({called, returned, blit || fill ? drawn : called, blit, fill});
            blit = fill = false;
        }
    }
    if (f)
        fclose(f);
    return presents;
}

// Each cut's first present after the opening one: a picture blitted (first, second and end
// pictures) or the screen cleared (the trail and the rings begin on a cleared screen).
static std::vector<const present *> cut_presents(const std::vector<present> &presents)
{
    const bool picture_cut[] = {true, false, true, false, true};
    std::vector<const present *> cuts;
    for (size_t i = 1; i < presents.size() && cuts.size() < 5; i++)
        if (picture_cut[cuts.size()] ? presents[i].after_blit : presents[i].after_fill)
            cuts.push_back(&presents[i]);
    return cuts;
}

static void load_cut_pictures(image pictures[3]);

// Runs the built show on a private X server, or (wayland) on weston inside one, with the present
// log preloaded, until its end picture is presented and heard; the monitor is recorded from the
// show's first present on. `first_guess`: about which music frame the recording starts at.
static bool run_show(const sound_server &server, const char *driver, bool wayland, monitor_recording &recording,
                     std::vector<present> &presents, int64_t &first_guess, double seconds, std::vector<int64_t> &seen,
                     std::vector<screen_change> &changes)
{
    xvfb display(wayland ? "1024x768x24" : "800x600x24", !wayland);
    if (!display.ready) {
        fprintf(stderr, "sync_check: no private X server (Xvfb, openbox)\n");
        return false;
    }
    std::vector<std::string> env = {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display.display};
    std::unique_ptr<weston> compositor;
    if (wayland) {
        compositor = std::make_unique<weston>(display.display);
        if (!compositor->error.empty()) {
            fprintf(stderr, "sync_check: %s\n", compositor->error.c_str());
            return false;
        }
        env = compositor->client_env();
        env.insert(env.end(), {"SDL_VIDEODRIVER=wayland", "DISPLAY="});
    }
    // On X the screen is watched too, as under Wine: the cuts seen against the presents logged.
    screen_watch watch;
    if (!wayland)
        watch.start(display.display);
    temp_dir logs;
    std::string log = logs.file("presents");
    env.insert(env.end(), {"PULSE_SERVER=" + server.server, "PIPEWIRE_RUNTIME_DIR=" + server.home.path,
                           std::string("SDL_AUDIODRIVER=") + driver, "LD_PRELOAD=" PRESENT_LOG_PATH, "PRESENT_LOG=" + log});
    show_process show(env, ".");
    if (!wait_for([&] { return !read_presents(log).empty() || !show.running() || stop_signal; }, 60000) ||
        !show.running() || stop_signal) {
        fprintf(stderr, "sync_check: the show did not present within a minute: %s%s\n", read_bytes(show.io.file("out")).c_str(),
                read_bytes(show.io.file("err")).c_str());
        return false;
    }
    if (!recording.start(server)) {
        fprintf(stderr, "sync_check: no recording of the monitor: %s\n", recording.error.c_str());
        return false;
    }
    // The music started just before the first present.
    first_guess = std::max<int64_t>(0, (monotonic_now_ns() - read_presents(log)[0].called_ns) * 44100 / 1000000000);
    // The log is read again twice a second, not at every poll: the reading must not load the machine.
    int64_t next_read_ns = 0;
    bool ended = wait_for([&] {
        if (monotonic_now_ns() < next_read_ns)
            return !show.running() || stop_signal;
        next_read_ns = monotonic_now_ns() + 500000000;
        return cut_presents(read_presents(log)).size() == 5 || !show.running() || stop_signal;
    }, (int)(seconds * 1000) + 60000);
    presents = read_presents(log);
    if (stop_signal)
        return false;
    if (!ended || !show.running() || !recording.wait_heard(presents.back().returned_ns + 500000000LL, 60000)) {
        fprintf(stderr, "sync_check: the show did not reach its end picture, or the monitor stopped short\n");
        return false;
    }
    kill(show.pid, SIGTERM);
    show.wait_exit(patience_ms);
    recording.stop();
    watch.stop();
    if (!wayland) {
        image pictures[3];
        load_cut_pictures(pictures);
        changes = watch.changes();
        seen = seen_cuts(changes, pictures);
    }
    return true;
}

// The targets: a median within 5 ms and the worst within 17 natively; under Wine, whose output's
// position leaves out what the server holds, 25 and 35.
struct sync_targets {
    double median_ms, worst_ms;
};
constexpr sync_targets native_targets = {5, 17}, wine_targets = {25, 35};

static void report_median_worst(const std::vector<double> &errors, sync_targets targets = native_targets)
{
    std::vector<double> absolute;
    for (double e : errors)
        absolute.push_back(std::fabs(e));
    std::sort(absolute.begin(), absolute.end());
    if (!absolute.empty())
        printf("|error| median      %.1f ms (target <= %.0f), worst %.1f ms (target <= %.0f)\n",
               absolute[absolute.size() / 2], targets.median_ms, absolute.back(), targets.worst_ms);
}

// The first, second and end pictures of the show's data set.
static void load_cut_pictures(image pictures[3])
{
    for (int i = 0; i < 3; i++)
        pictures[i] = load_picture_file("data/nuv00" + std::to_string(i + 2) + ".nuv");
}

// Each cut as the X server first showed it, against the moment the music at the cut is heard.
static void report_seen_cuts(const std::vector<int64_t> &seen, const heard_map &map, const sink_line &line,
                             sync_targets targets = native_targets)
{
    std::vector<double> errors;
    for (size_t i = 0; i < seen.size(); i++) {
        double heard_ns = map.heard_ns(scene_cuts[i]);
        if (heard_ns < 0 || seen[i] < 0) {
            printf("cut at %5d ms      %s\n", scene_cuts[i], seen[i] < 0 ? "not seen" : "not in the recording");
            continue;
        }
        errors.push_back(((double)on_sink_time(seen[i], map, line) - heard_ns) / 1e6);
        printf("cut at %5d ms      seen on the screen %+.1f ms after the music there is heard\n", scene_cuts[i],
               errors.back());
    }
    report_median_worst(errors, targets);
}

// The Windows build under Wine, in a private prefix on a private X server, its sound through
// Wine's PulseAudio driver to the server. Wine runs no present log: the cuts are watched on the
// screen. The monitor is recorded from before the show starts (the music is found in it).
static bool run_wine_show(const sound_server &server, const std::string &exe, const std::string &driver,
                          monitor_recording &recording, std::vector<int64_t> &cuts, double seconds,
                          server_latency &latency, std::vector<screen_change> &changes)
{
    xvfb display("800x600x24");
    temp_dir home;
    std::string prefix = home.file("prefix");
    run_result made = run_program({"/bin/bash", WINE_PREFIX_SCRIPT, prefix}, {}, "");
    if (!display.ready || made.status != 0) {
        fprintf(stderr, "sync_check: no private X server, or no Wine prefix: %s\n", made.err.c_str());
        return false;
    }
    image pictures[3];
    load_cut_pictures(pictures);
    screen_watch watch;
    if (!recording.start(server) || !watch.start(display.display)) {
        fprintf(stderr, "sync_check: no recording of the monitor or of the screen: %s%s\n", recording.error.c_str(),
                watch.error.c_str());
        return false;
    }
    process_options options;
    options.env = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=",
                   "DISPLAY=" + display.display, "PULSE_SERVER=" + server.server};
    if (!driver.empty())
        options.env.push_back("SDL_AUDIODRIVER=" + driver);
    options.unset = {"SDL_AUDIODRIVER", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
    options.out = home.file("out");
    options.err = home.file("err");
    options.search_path = true;
    child_process show({"wine", exe}, options);
    // What the server says of Wine's stream: the part of Wine's delay that lies beyond Wine.
    std::thread asker(read_server_latency, std::ref(recording), std::ref(latency));
    // The screen is looked at once a second: copying its changes must not load the machine.
    int64_t next_look_ns = 0;
    bool ended = wait_for([&] {
        if (monotonic_now_ns() < next_look_ns)
            return !show.running() || stop_signal;
        next_look_ns = monotonic_now_ns() + 1000000000;
        cuts = seen_cuts(watch.changes(), pictures);
        return cuts[4] >= 0 || !show.running() || stop_signal;
    }, (int)(seconds * 1000) + 120000);
    bool heard = ended && cuts[4] >= 0 && recording.wait_heard(cuts[4] + 500000000LL, 60000);
    latency.stop = true;
    asker.join();
    xdotool(display.display, "key Escape");
    show.wait_or_kill(patience_ms);
    run_program({"wineserver", "-k"}, {"WINEPREFIX=" + prefix}, "");
    watch.stop();
    recording.stop();
    changes = watch.changes();
    if (!heard && !stop_signal) {
        std::string seen;
        for (int64_t cut : cuts)
            seen += cut < 0 ? " -" : " seen";
        fprintf(stderr, "sync_check: the show under Wine did not reach its end picture, or the monitor stopped "
                        "short (cuts:%s; %zu screen changes); %s%s\n", seen.c_str(), watch.changes().size(),
                read_bytes(home.file("out")).c_str(), read_bytes(home.file("err")).c_str());
    }
    return heard && !stop_signal;
}

// Each cut's first present against the moment the music at the cut is heard.
static void report_show(const std::vector<present> &presents, const heard_map &map, const sink_line &line,
                        double load_before)
{
    std::vector<const present *> cuts = cut_presents(presents);
    std::vector<double> errors;
    for (size_t i = 0; i < cuts.size(); i++) {
        double heard_ns = map.heard_ns(scene_cuts[i]);
        if (heard_ns < 0) {
            printf("cut at %5d ms      not in the recording\n", scene_cuts[i]);
            continue;
        }
        auto after_heard = [&](int64_t at_ns) { return ((double)on_sink_time(at_ns, map, line) - heard_ns) / 1e6; };
        errors.push_back(after_heard(cuts[i]->returned_ns));
        printf("cut at %5d ms      first present returns %+.1f ms after the music there is heard (drawn from %+.1f, "
               "present called %+.1f, the one before returned %+.1f)\n", scene_cuts[i], errors.back(),
               after_heard(cuts[i]->drawn_ns), after_heard(cuts[i]->called_ns), after_heard((cuts[i] - 1)->returned_ns));
    }
    report_median_worst(errors);
    // In the trail and the rings every pass presents (the rings twice): how long a frame took
    // there, and how long its present waited.
    const char *effect_names[] = {"trail", "rings"};
    for (size_t c = 1; c + 1 < cuts.size(); c += 2) {
        std::vector<double> frames, waits;
        for (const present *p = cuts[c] + 2; p < cuts[c + 1]; p++) {
            frames.push_back((double)(p->returned_ns - (p - 1)->returned_ns) / 1e6);
            waits.push_back((double)(p->returned_ns - p->called_ns) / 1e6);
        }
        std::sort(frames.begin(), frames.end());
        std::sort(waits.begin(), waits.end());
        if (!frames.empty())
            printf("frames              %zu in the %s: median %.1f ms, 99th pct %.1f ms, longest %.1f ms; a present "
                   "waits %.1f ms (median)\n", frames.size(), effect_names[c / 2], frames[frames.size() / 2],
                   frames[frames.size() * 99 / 100], frames.back(), waits[waits.size() / 2]);
    }
    report_dry_and_load(map, load_before);
}

static int usage(const char *why)
{
    fprintf(stderr, "sync_check: %s\nusage: sync_check [--server pulseaudio|pipewire_pulse|pipewire] [--show "
                    "[--wayland] | --wine nuvdemo.exe [--wine-driver dsound|waveout]] [--seconds S] [show directory]\n", why);
    return 2;
}

static int check(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);  // nothing buffered is copied into the show's process
    signal(SIGINT, on_stop_signal);
    signal(SIGTERM, on_stop_signal);
    const char *show_dir = BENCH_SHOW_DIR;
    const server_case *on = &server_cases[0];
    bool whole_show = false, wayland = false;
    std::string wine_exe, wine_driver;
    double seconds = 0;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc) {
            on = nullptr;
            for (const server_case &c : server_cases)
                if (c.name == std::string(argv[i + 1]))
                    on = &c;
            if (!on)
                return usage(("unknown server '" + std::string(argv[i + 1]) + "'").c_str());
            i++;
        } else if (arg == "--seconds" && i + 1 < argc) {
            char *end;
            seconds = strtod(argv[++i], &end);
            if (*end || !(seconds > 0 && seconds < 3600))
                return usage("--seconds takes a number of seconds above 0, below 3600");
        } else if (arg == "--wine" && i + 1 < argc) {
            wine_exe = argv[++i];
            if (access(wine_exe.c_str(), R_OK) != 0)
                return usage(("--wine: no program '" + wine_exe + "'").c_str());
            wine_exe = std::filesystem::absolute(wine_exe);
        } else if (arg == "--wine-driver" && i + 1 < argc) {
            wine_driver = argv[++i];
            if (wine_driver != "dsound" && wine_driver != "waveout")
                return usage(("--wine-driver: SDL 1.2's Windows outputs are dsound and waveout, not '" + wine_driver + "'").c_str());
        } else if (arg == "--show") {
            whole_show = true;
        } else if (arg == "--wayland") {
            wayland = true;
        } else if (arg[0] != '-' && show_dir == std::string(BENCH_SHOW_DIR)) {
            show_dir = argv[i];
        } else {
            return usage(("unknown argument '" + arg + "'").c_str());
        }
    }
    if (!wine_exe.empty() && (whole_show || on->kind != server_pulseaudio))
        return usage("--wine runs the Windows build's whole show on PulseAudio: not with --show or another server");
    if (!wine_driver.empty() && wine_exe.empty())
        return usage("--wine-driver goes with --wine");
    if (wayland && !whole_show)
        return usage("--wayland runs the whole show: it goes with --show");
    if (wayland && !have_weston()) {
        fprintf(stderr, "sync_check: weston is not installed (scripts/install-deps.sh tests installs it)\n");
        return 77;
    }
    if (chdir(show_dir) != 0) {
        fprintf(stderr, "sync_check: no show directory %s\n", show_dir);
        return 2;
    }
    double load_before = load_average();
    std::vector<int16_t> music = decoded_music("data/nuv000.nuv");
    if (music.empty()) {
        fprintf(stderr, "sync_check: no music in %s/data/nuv000.nuv\n", show_dir);
        return 1;
    }
    if (seconds <= 0)
        seconds = (double)music.size() / 2 / 44100 + 1.5;  // to the end, and the hold after it
    sound_server server(on->kind);
    if (server.server.empty()) {
        fprintf(stderr, "sync_check: %s\n", server.error.c_str());
        return server.missing ? 77 : 1;
    }
    server.point_clients_here(on->sdl_driver);
    if (!wine_exe.empty()) {
        std::string wine = run_program({"/usr/bin/wine", "--version"}, {}, "").out;
        wine.erase(std::remove(wine.begin(), wine.end(), '\n'), wine.end());
        printf("server              PulseAudio, the Windows build's whole show under %s on X (%s output, "
               "through Wine's PulseAudio driver)\n", wine.c_str(),
               wine_driver.empty() ? "the sound layer's WASAPI" : ("SDL 1.2's " + wine_driver).c_str());
    } else {
        printf("server              %s, SDL_AUDIODRIVER=%s (the %s output)%s\n",
               on->kind == server_pulseaudio ? "PulseAudio" : "PipeWire", on->sdl_driver, on->output,
               !whole_show ? ", the sound layer alone" : wayland ? ", the whole show on weston" : ", the whole show on X");
    }

    monitor_recording recording;
    std::vector<position_reading> readings;
    std::vector<present> presents;
    int64_t first_guess = -1;
    std::vector<int64_t> seen;
    std::vector<screen_change> changes;
    server_latency wine_latency;
    // The effects' motion is watched on X, natively and under Wine, against the master's frames.
    master_frames master;
    if (!wine_exe.empty() || (whole_show && !wayland))
        master = make_master(NUVCAPTURE_PATH, second_picture_after / 1000.0 + 1);
    if (!wine_exe.empty()) {
        if (!run_wine_show(server, wine_exe, wine_driver, recording, seen, seconds, wine_latency, changes))
            return stop_signal ? 128 + stop_signal : 1;
    } else if (whole_show) {
        if (!run_show(server, on->sdl_driver, wayland, recording, presents, first_guess, seconds, seen, changes))
            return stop_signal ? 128 + stop_signal : 1;
    } else {
        open_music();  // the output opens on the layer's own thread, a moment later
        wait_for([] { return sound_active_clock() == SOUND_CLOCK_DEVICE || stop_signal; }, 60000);
        if (sound_active_clock() != SOUND_CLOCK_DEVICE || !music_stream ||
            strcmp(sound_output_name(), on->output) != 0) {
            fprintf(stderr, "sync_check: the sound layer did not open the %s output (it has \"%s\")\n", on->output,
                    sound_output_name());
            return 1;
        }
        // Recorded once the output is open, so the sink's latency does not change under the monitor.
        if (!recording.start(server) || !recording.wait_heard(monotonic_now_ns(), 60000)) {
            fprintf(stderr, "sync_check: no recording of the monitor: %s\n", recording.error.c_str());
            return 1;
        }
        // PipeWire's PulseAudio protocol tells no latency: asked on PulseAudio alone.
        server_latency latency;
        if (server.kind != server_pulseaudio)
            latency.stop = true;
        std::thread asker(read_server_latency, std::ref(recording), std::ref(latency));
        monitor_recording second;  // through the PulseAudio protocol, on either server
        std::thread second_starter([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            second.start_pulse_protocol(server.server);
        });
        readings = play_and_read(seconds);
        latency.stop = true;
        asker.join();
        second_starter.join();
        if (server.kind == server_pulseaudio)
            report_server_latency(latency.stream_ms);
        sound_release_output();  // the output closed while its server still runs
        if (stop_signal)
            return 128 + stop_signal;
        if (!recording.wait_heard(readings.back().at_ns, 60000))
            fprintf(stderr, "sync_check: the monitor's recording stops short of the last reading\n");
        recording.stop();
        if (second.loop && second.error.empty()) {
            second.wait_heard(readings.back().at_ns, 60000);
            second.stop();
            report_monitor_agreement(recording, second, music);
        }
    }

    heard_map map = map_heard_music(recording, music, first_guess);
    if (map.pieces.empty()) {
        fprintf(stderr, "sync_check: the music was not found in the monitor's recording\n");
        return 1;
    }
    sink_line line = fit_sink_line(recording, map);
    printf("sink rate           %.1f frames/s of the monotonic clock (nominal %d)\n", line.frames_per_ns * 1e9, map.rate);
    auto heard_ms = [&](int64_t at_ns) { return map.heard_ms(on_sink_time(at_ns, map, line)); };
    if (!wine_exe.empty()) {
        report_server_latency(wine_latency.stream_ms, wine_latency.format);
        report_seen_cuts(seen, map, line, wine_targets);
        report_motion(changes, seen, master, heard_ms);
        report_dry_and_load(map, load_before);
        return 0;
    }
    if (whole_show) {
        report_show(presents, map, line, load_before);
        if (!seen.empty()) {
            printf("-- the same cuts as the X server first showed them (as measured under Wine):\n");
            report_seen_cuts(seen, map, line);
            report_motion(changes, seen, master, heard_ms);
        }
        return 0;
    }
    for (position_reading &r : readings)
        r.at_ns = on_sink_time(r.at_ns, map, line);
    report(readings, map, load_before);
    return 0;
}

// Ends as the show does, without waiting for an audio output that does not answer.
int main(int argc, char **argv) { return end_program(check(argc, argv)); }
