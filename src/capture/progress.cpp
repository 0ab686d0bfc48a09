// Progress: redrawn at most five times a second on a terminal; otherwise one line at each
// quarter of the job. Times are wall-clock seconds since the start.
#include "capture/progress.h"

#include <chrono>
#include <cstdio>

#include "capture/terminal.h"

constexpr double redraw_seconds = 0.2;
constexpr int bar_width = 30;

static int64_t progress_total;
static bool progress_on_terminal;
static std::chrono::steady_clock::time_point progress_started;
static double progress_drawn_at;
static int progress_quarters;  // plain lines printed so far
static bool progress_bar_shown;

void progress_start(int64_t total_frames)
{
    progress_total = total_frames > 0 ? total_frames : 1;
    progress_on_terminal = stderr_is_terminal();
    progress_started = std::chrono::steady_clock::now();
    progress_drawn_at = -redraw_seconds;
    progress_quarters = 0;
    progress_bar_shown = false;
}

static void clock_text(double seconds, char *text, size_t size)
{
    long s = seconds < 0 ? 0 : seconds > 359999 ? 359999 : (long)seconds;  // shown up to 99:59:59
    if (s >= 3600)
        snprintf(text, size, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        snprintf(text, size, "%ld:%02ld", s / 60, s % 60);
}

void progress_update(int64_t done)
{
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - progress_started).count();
    bool last = done >= progress_total;
    int quarter = (int)(done * 4 / progress_total);
    if (progress_on_terminal ? !last && elapsed - progress_drawn_at < redraw_seconds : quarter <= progress_quarters)
        return;
    progress_drawn_at = elapsed;
    progress_quarters = quarter;
    double fps = elapsed > 0 ? (double)done / elapsed : 0;
    char left[32];
    clock_text(fps > 0 ? (double)(progress_total - done) / fps : 0, left, sizeof left);
    int percent = (int)(done * 100 / progress_total);
    if (!progress_on_terminal) {
        fprintf(stderr, "nuvcapture: %3d%%  %lld/%lld frames  %.1f fps  ETA %s\n", percent, (long long)done,
                (long long)progress_total, fps, left);
        return;
    }
    char bar[bar_width + 1];
    int filled = (int)(done * bar_width / progress_total);
    for (int i = 0; i < bar_width; i++)
        bar[i] = i < filled ? '#' : '.';
    bar[bar_width] = 0;
    fprintf(stderr, "\r[%s] %3d%%  %lld/%lld frames  %.1f fps  ETA %s \x1b[K", bar, percent, (long long)done,
            (long long)progress_total, fps, left);
    progress_bar_shown = true;
}

void progress_end(void)
{
    if (progress_on_terminal && progress_bar_shown)
        fputc('\n', stderr);
    progress_bar_shown = false;
}
