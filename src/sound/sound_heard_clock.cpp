// Heard clock arithmetic, as players with a pulled audio output keep it: at each callback the
// frame heard is what went out before minus what is still queued, and between callbacks it runs
// on at the rate until the next callback is due, never past the frames handed out.
#include "sound/sound_heard_clock.h"

#include <algorithm>

heard_clock heard_clock_start(int rate)
{
    return heard_clock{rate, -1, 0, 0, 0};
}

// Frames at the rate in the time since the last callback, truncated; an hour at most.
static int64_t frames_since(const heard_clock &clock, int64_t now_ns)
{
    int64_t elapsed_ns = std::clamp<int64_t>(now_ns - clock.anchor_ns, 0, 3600000000000LL);
    return elapsed_ns * clock.rate / 1000000000;
}

// The clock's frame at now_ns, below 0 while what was queued before play is still being heard.
// It runs on along the estimate; when it is ahead of that (a callback came late, or the queue
// grew), it runs at 7/8 of the rate until the estimate catches up, and so never steps back.
static int64_t run_on(const heard_clock &clock, int64_t now_ns)
{
    int64_t ran = frames_since(clock, now_ns);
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

// The output asks for more when it has room, but the callback comes some time after that, by a
// part of the output's own period that changes from one callback to the next: each count is
// off by that much. An eighth of the difference to the estimate run on since is taken, as an
// integer division truncated toward 0; a difference of over half a buffer is a new course (the
// output ran dry, or was started again) and is taken whole.
static int64_t smoothed_estimate(const heard_clock &clock, int64_t now_ns, int64_t measured, int64_t buffer)
{
    if (clock.anchor_ns < 0)
        return measured;
    int64_t expected = clock.estimate_frame + frames_since(clock, now_ns);
    int64_t off = measured - expected;
    if (off > buffer / 2 || off < -buffer / 2)
        return measured;
    return expected + off / 8;
}

// The clock runs on until the next callback is due, and a quarter of a buffer past that for a
// callback that comes late; it holds there if none comes, as the output has stopped taking
// frames or run dry. It never passes the frames handed out.
heard_clock heard_clock_on_callback(heard_clock clock, int64_t now_ns, int64_t handed,
                                    int64_t buffer, int64_t queued)
{
    int64_t measured = handed - queued;
    int64_t heard_before = clock.anchor_ns < 0 ? measured : run_on(clock, now_ns);
    clock.estimate_frame = smoothed_estimate(clock, now_ns, measured, buffer);
    clock.anchor_ns = now_ns;
    clock.anchor_frame = std::max(clock.estimate_frame, heard_before);
    int64_t next_due = measured + buffer;
    clock.ceiling_frame = std::max(clock.anchor_frame, std::min(next_due + buffer / 4, handed + buffer));
    return clock;
}

int64_t heard_stream_frame(const heard_clock &clock, int64_t now_ns, int64_t stream_handed)
{
    return std::min(heard_clock_frame(clock, now_ns), stream_handed);
}
