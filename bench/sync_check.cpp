// Sync check: plays the show's music through its own sound layer on a PulseAudio server (the
// one PULSE_SERVER names, with a null sink "show"), records the sink's monitor, and reports how
// far the position the layer reports is from the music being heard. Run by sync_check.sh.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../tests/pulse_support.h"
#include "media/music.h"
#include "sound/sound.h"

constexpr int32_t cut_times[] = {6803, 20503, 54866, 61739, 89207};  // ms, where the show cuts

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

// The music as the layer decodes it: the samples the monitor must give back.
static std::vector<int16_t> decoded_music(void)
{
    sound_stream *stream = sound_stream_open("data/nuv000.nuv", SOUND_MPEG_ACCURATE, 0);
    std::vector<int16_t> music;
    std::vector<int16_t> chunk(2 * 44100);
    while (stream) {
        int64_t got = sound_stream_read(stream, chunk.data(), 44100);
        music.insert(music.end(), chunk.begin(), chunk.begin() + 2 * got);
        if (got < 44100)
            break;
    }
    sound_stream_close(stream);
    return music;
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

// Reads the position as the show's loop would, about every half millisecond, to the end.
static std::vector<position_reading> play_and_read(double seconds)
{
    std::vector<position_reading> readings;
    play_music();
    int64_t until = monotonic_now_ns() + (int64_t)(seconds * 1e9);
    while (monotonic_now_ns() < until) {
        readings.push_back(take_reading(music_position));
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
    for (int32_t cut : cut_times) {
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
    printf("output ran dry      %d times, %.1f ms of silence in all\n", map.gaps, map.gap_frames * 1000.0 / map.rate);
    printf("load average        %.2f before, %.2f after (%ld cores)\n", load_before, load_average(),
           sysconf(_SC_NPROCESSORS_ONLN));
}

int main(int argc, char **argv)
{
    const char *show_dir = argc > 1 ? argv[1] : BENCH_SHOW_DIR;
    double seconds = argc > 2 ? atof(argv[2]) : 0;
    const char *server = getenv("PULSE_SERVER");
    if (!server || chdir(show_dir) != 0) {
        fprintf(stderr, "sync_check: needs PULSE_SERVER and the show's directory (%s); run sync_check.sh\n", show_dir);
        return 2;
    }
    setenv("SDL_AUDIODRIVER", "pulseaudio", 0);
    double load_before = load_average();
    std::vector<int16_t> music = decoded_music();
    if (music.empty()) {
        fprintf(stderr, "sync_check: no music in %s/data/nuv000.nuv\n", show_dir);
        return 1;
    }
    if (seconds <= 0)
        seconds = (double)music.size() / 2 / 44100 + 1.5;  // to the end, and the hold after it

    open_music();
    if (sound_active_clock() != SOUND_CLOCK_DEVICE || !music_stream) {
        fprintf(stderr, "sync_check: the sound layer did not open the PulseAudio output\n");
        return 1;
    }
    // Recorded once the output is open, so the sink's latency does not change under the monitor.
    monitor_recording recording;
    if (!recording.start(server) || !recording.wait_heard(monotonic_now_ns(), 60000)) {
        fprintf(stderr, "sync_check: no recording of the monitor: %s\n", recording.error.c_str());
        return 1;
    }
    std::vector<position_reading> readings = play_and_read(seconds);
    if (!recording.wait_heard(readings.back().at_ns, 60000))
        fprintf(stderr, "sync_check: the monitor's recording stops short of the last reading\n");
    recording.stop();

    heard_map map = map_heard_music(recording, music);
    if (map.pieces.empty()) {
        fprintf(stderr, "sync_check: the music was not found in the monitor's recording\n");
        return 1;
    }
    sink_line line = fit_sink_line(recording, map);
    printf("sink rate           %.1f frames/s of the monotonic clock (nominal %d)\n", line.frames_per_ns * 1e9, map.rate);
    for (position_reading &r : readings)
        r.at_ns = on_sink_time(r.at_ns, map, line);
    report(readings, map, load_before);
    return 0;
}
