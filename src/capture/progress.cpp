// Progress: redrawn at most five times a second on a terminal, fitted to its width; otherwise one
// line at each quarter of the job. Times are wall-clock seconds since the start; the time left
// goes by the rate of the last ten seconds, which follows a capture whose scenes differ in cost.
#include "capture/progress.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "capture/terminal.h"

constexpr double redraw_seconds = 0.2;
constexpr int widest_bar = 30, narrowest_bar = 10;
constexpr int assumed_columns = 80;   // a terminal that does not tell its width
constexpr double recent_seconds = 10;
constexpr int rate_samples = 64;      // one each redraw_seconds at most: more than recent_seconds hold

struct rate_sample {
    double at;
    int64_t done;
};

static int64_t progress_total;
static bool progress_on_terminal;
static std::chrono::steady_clock::time_point progress_started;
static double progress_drawn_at;
static int progress_quarters;  // plain lines printed so far
static bool progress_bar_shown;
static rate_sample progress_samples[rate_samples];  // a ring, the latest at progress_sample_next - 1
static int progress_sample_count, progress_sample_next;

void progress_start(int64_t total_frames)
{
    progress_total = total_frames > 0 ? total_frames : 1;
    progress_on_terminal = stderr_is_terminal();
    progress_started = std::chrono::steady_clock::now();
    progress_drawn_at = -redraw_seconds;
    progress_quarters = 0;
    progress_bar_shown = false;
    progress_samples[0] = {0, 0};
    progress_sample_count = progress_sample_next = 1;
}

static void clock_text(double seconds, char *text, size_t size)
{
    long s = seconds < 0 ? 0 : seconds > 359999 ? 359999 : (long)seconds;  // shown up to 99:59:59
    if (s >= 3600)
        snprintf(text, size, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        snprintf(text, size, "%ld:%02ld", s / 60, s % 60);
}

static void keep_sample(double elapsed, int64_t done)
{
    const rate_sample &latest = progress_samples[(progress_sample_next + rate_samples - 1) % rate_samples];
    if (elapsed - latest.at < redraw_seconds)
        return;
    progress_samples[progress_sample_next] = {elapsed, done};
    progress_sample_next = (progress_sample_next + 1) % rate_samples;
    if (progress_sample_count < rate_samples)
        progress_sample_count++;
}

// Frames a second over the last recent_seconds (since the start, in the first of them).
static double recent_rate(double elapsed, int64_t done)
{
    for (int back = progress_sample_count; back >= 1; back--) {
        const rate_sample &s = progress_samples[(progress_sample_next + rate_samples - back) % rate_samples];
        if (s.at >= elapsed - recent_seconds && elapsed - s.at > 0)
            return (double)(done - s.done) / (elapsed - s.at);
    }
    return elapsed > 0 ? (double)done / elapsed : 0;
}

static std::string printed(const char *format, ...) __attribute__((format(printf, 1, 2)));
static std::string printed(const char *format, ...)
{
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// The line in `columns`, less the last (where some terminals wrap): the least useful fields
// give way first, the bar narrowing, then the count of frames, the bar, the rate, the time left.
static std::string fitted_line(int columns, int64_t done, const std::string &rate, const std::string &tail)
{
    std::string percent = printed("%3d%%", (int)(done * 100 / progress_total)),
                frames = printed("  %lld/%lld frames", (long long)done, (long long)progress_total);
    int room = (columns > 0 ? columns : assumed_columns) - 1;
    struct { bool frames, bar, rate, tail; } shapes[] = {
        {true, true, true, true}, {false, true, true, true}, {false, false, true, true},
        {false, false, false, true}, {false, false, false, false}};
    for (const auto &shape : shapes) {
        std::string fields = percent + (shape.frames ? frames : "") + (shape.rate ? rate : "") + (shape.tail ? tail : "");
        int bar_room = room - (int)fields.size() - 3;  // "[", "] "
        if (shape.bar && bar_room < narrowest_bar)
            continue;
        if (!shape.bar && (int)fields.size() > room && shape.tail)
            continue;
        if (!shape.bar)
            return fields.size() <= (size_t)room ? fields : fields.substr(0, (size_t)(room > 0 ? room : 0));
        int width = bar_room < widest_bar ? bar_room : widest_bar;
        int filled = (int)(done * width / progress_total);
        std::string line(1, '[');
        line.append((size_t)filled, '#').append((size_t)(width - filled), '.').append("] ").append(fields);
        return line;
    }
    return "";
}

void progress_update(int64_t done)
{
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - progress_started).count();
    keep_sample(elapsed, done);
    bool last = done >= progress_total;
    int quarter = (int)(done * 4 / progress_total);
    if (progress_on_terminal ? !last && elapsed - progress_drawn_at < redraw_seconds : quarter <= progress_quarters)
        return;
    progress_drawn_at = elapsed;
    progress_quarters = quarter;
    double fps = recent_rate(elapsed, done);
    char left[32];
    clock_text(fps > 0 ? (double)(progress_total - done) / fps : 0, left, sizeof left);
    int percent = (int)(done * 100 / progress_total);
    if (!progress_on_terminal) {
        fprintf(stderr, "nuvcapture: %3d%%  %lld/%lld frames  %.1f fps  ETA %s\n", percent, (long long)done,
                (long long)progress_total, fps, left);
        return;
    }
    // Every frame rendered, the encoder's last frames and the file's end are still to be written.
    std::string rate = last ? "" : printed("  %.1f fps", fps), tail = last ? "  finishing the file" : printed("  ETA %s", left);
    std::string line = fitted_line(stderr_terminal_columns(), done, rate, tail);
    fprintf(stderr, "\r%s\x1b[K", line.c_str());
    progress_bar_shown = true;
}

void progress_end(void)
{
    if (progress_on_terminal && progress_bar_shown)
        fputc('\n', stderr);
    progress_bar_shown = false;
}
