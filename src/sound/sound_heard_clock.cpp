// Heard clock arithmetic, as players with a pulled audio output keep it: at each callback the
// frame heard is what went out before minus what is still queued, and between callbacks it runs
// on at the rate until the next callback is due, never past the frames handed out.
#include "sound/sound_heard_clock.h"

#include <algorithm>

heard_clock heard_clock_start(int rate)
{
    return heard_clock{rate, -1, 0, 0, 0};
}

// The clock's frame at now_ns, below 0 while what was queued before play is still being heard.
// It runs on along the callback's estimate; when it is ahead of that (a callback came late, or the
// queue grew), it runs at 7/8 of the rate until the estimate catches up, and so never steps back.
static int64_t run_on(const heard_clock &clock, int64_t now_ns)
{
    int64_t elapsed_ns = std::clamp<int64_t>(now_ns - clock.anchor_ns, 0, 3600000000000LL);
    int64_t ran = elapsed_ns * clock.rate / 1000000000;  // frames, truncated; an hour at most
    int64_t on_estimate = clock.estimate_frame + ran;
    int64_t catching_up = clock.anchor_frame + ran - ran / 8;
    return std::min(std::max(on_estimate, catching_up), clock.ceiling_frame);
}

int64_t heard_clock_frame(const heard_clock &clock, int64_t now_ns)
{
    if (clock.anchor_ns < 0)
        return 0;
    return std::max<int64_t>(run_on(clock, now_ns), 0);
}

// The output asked for more: what it had queued before is all it holds, so the estimate is
// exact up to the callback's own lateness. The clock runs on until the next callback is due and
// holds there if none comes: the output has stopped taking frames, or has run dry.
heard_clock heard_clock_on_callback(heard_clock clock, int64_t now_ns, int64_t handed,
                                    int64_t buffer, int64_t queued)
{
    int64_t estimate = handed - queued;
    int64_t heard_before = clock.anchor_ns < 0 ? estimate : run_on(clock, now_ns);
    clock.anchor_ns = now_ns;
    clock.estimate_frame = estimate;
    clock.anchor_frame = std::max(estimate, heard_before);
    clock.ceiling_frame = std::max(clock.anchor_frame, estimate + buffer);
    return clock;
}

int64_t heard_stream_frame(const heard_clock &clock, int64_t now_ns, int64_t stream_handed)
{
    return std::min(heard_clock_frame(clock, now_ns), stream_handed);
}
