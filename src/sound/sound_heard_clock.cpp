// Heard clock arithmetic, as players with a pulled audio output keep it: at each callback the
// frame heard is what went out before minus what is still queued, and between callbacks it runs
// on at the rate, for at most the buffer just handed out.
#include "sound/sound_heard_clock.h"

#include <algorithm>

heard_clock heard_clock_start(int rate)
{
    return heard_clock{rate, -1, 0, 0};
}

int64_t heard_clock_frame(const heard_clock &clock, int64_t now_ns)
{
    if (clock.anchor_ns < 0)
        return 0;
    int64_t elapsed_ns = std::max<int64_t>(now_ns - clock.anchor_ns, 0);
    // Frames truncated; elapsed time below an hour keeps the product far inside 64 bits.
    int64_t run_on = std::min<int64_t>(elapsed_ns, 3600000000000LL) * clock.rate / 1000000000;
    return std::min(clock.anchor_frame + run_on, clock.ceiling_frame);
}

// The output asked for more: what it had queued before is all it holds, so the new anchor is
// exact up to the callback's own lateness. The clock never steps back, and if the output stops
// asking it holds once the buffer handed out now would have been heard.
heard_clock heard_clock_on_callback(heard_clock clock, int64_t now_ns, int64_t handed,
                                    int64_t buffer, int64_t queued)
{
    int64_t heard_before = heard_clock_frame(clock, now_ns);
    int64_t estimate = std::max<int64_t>(handed - queued, 0);
    clock.anchor_frame = std::max(estimate, heard_before);
    clock.anchor_ns = now_ns;
    clock.ceiling_frame = std::max(clock.anchor_frame, handed + buffer - queued);
    return clock;
}

int64_t heard_stream_frame(const heard_clock &clock, int64_t now_ns, int64_t stream_handed)
{
    return std::min(heard_clock_frame(clock, now_ns), stream_handed);
}
