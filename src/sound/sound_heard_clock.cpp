// Heard clock arithmetic, as players with a pulled audio output keep it: at each callback the
// frame heard is what went out before minus what is still queued, smoothed over the callbacks,
// and between callbacks it runs on at the rate, never past the frames handed out.
#include "sound/sound_heard_clock.h"

#include <algorithm>

heard_clock heard_clock_start(int rate)
{
    return heard_clock{rate, -1, 0, 0, 0, false};
}

// Frames at the rate in the time since the last callback, truncated; an hour at most.
static int64_t frames_since(const heard_clock &clock, int64_t now_ns)
{
    int64_t elapsed_ns = std::clamp<int64_t>(now_ns - clock.anchor_ns, 0, 3600000000000LL);
    return elapsed_ns * clock.rate / 1000000000;
}

// The clock's frame at now_ns, below 0 while what was queued before play is still being heard.
// It runs on along the estimate; when it is ahead of that (a callback came late, or the queue
// grew), it holds until the estimate catches up, and so never steps back.
static int64_t run_on(const heard_clock &clock, int64_t now_ns)
{
    int64_t on_estimate = clock.estimate_frame + frames_since(clock, now_ns);
    return std::min(std::max(on_estimate, clock.anchor_frame), clock.ceiling_frame);
}

int64_t heard_clock_frame(const heard_clock &clock, int64_t now_ns)
{
    if (clock.anchor_ns < 0)
        return 0;
    return std::max<int64_t>(run_on(clock, now_ns), 0);
}

// The output asks for more when it has room, but the callback comes some time after that, by a
// part of the output's own period that changes from one callback to the next: a callback's count
// is behind what is heard by that much, never ahead. An eighth of the difference to the estimate
// run on since is taken, as an integer division truncated toward 0. A count over a quarter of a
// buffer ahead is taken whole. One over a quarter behind is a callback held up while the output
// played on, and the estimate runs on, no further than the frames that went out before it; a
// second in a row says the output ran dry or was held up too, and is taken whole.
static void smooth_estimate(heard_clock &clock, int64_t now_ns, int64_t measured, int64_t handed,
                            int64_t buffer)
{
    if (clock.anchor_ns < 0) {
        clock.estimate_frame = measured;
        return;
    }
    int64_t expected = clock.estimate_frame + frames_since(clock, now_ns);
    int64_t off = measured - expected;
    bool late = off < -buffer / 4;
    if (off > buffer / 4 || (late && clock.late))
        clock.estimate_frame = measured;
    else if (late)
        clock.estimate_frame = std::min(expected, handed);
    else
        clock.estimate_frame = expected + off / 8;
    clock.late = late && !clock.late;
}

// Between callbacks the clock runs on until it has heard all the frames handed out, and holds
// there if no callback comes: the output has stopped taking frames, or has run dry.
heard_clock heard_clock_on_callback(heard_clock clock, int64_t now_ns, int64_t handed,
                                    int64_t buffer, int64_t queued)
{
    int64_t measured = handed - queued;
    int64_t heard_before = clock.anchor_ns < 0 ? measured : run_on(clock, now_ns);
    smooth_estimate(clock, now_ns, measured, handed, buffer);
    clock.anchor_ns = now_ns;
    clock.anchor_frame = std::max(clock.estimate_frame, heard_before);
    clock.ceiling_frame = std::max(clock.anchor_frame, handed + buffer);
    return clock;
}

int64_t heard_stream_frame(const heard_clock &clock, int64_t now_ns, int64_t stream_handed)
{
    return std::min(heard_clock_frame(clock, now_ns), stream_handed);
}
