// Heard clock: the output frame the listener hears now, worked out from what the audio callback
// hands out, what is queued ahead of it on the way to the speakers, and a monotonic clock.
#pragma once
#include <cstdint>

// Frames are output frames at `rate`: everything the callback hands out, music and silence.
struct heard_clock {
    int rate;               // frames a second
    int64_t anchor_ns;      // monotonic time of the last callback; -1 before the first
    int64_t anchor_frame;   // clock's frame at anchor_ns; below 0 while silence queued before play plays
    int64_t estimate_frame; // frame heard at anchor_ns, smoothed over the callbacks' counts
    int64_t ceiling_frame;  // where it holds until the next callback: all the frames handed out
    bool late;              // the last callback came over a quarter buffer late, the one before not
};

heard_clock heard_clock_start(int rate);

// A callback at now_ns: `handed` frames went out before it, it hands out `buffer` more, and
// `queued` frames are still on their way to the speakers ahead of them.
heard_clock heard_clock_on_callback(heard_clock clock, int64_t now_ns, int64_t handed,
                                    int64_t buffer, int64_t queued);

// The frame heard at now_ns: the last callback's frame, run on for the time since, held at the
// ceiling; 0 before the first callback.
int64_t heard_clock_frame(const heard_clock &clock, int64_t now_ns);

// The stream's frame heard at now_ns when it has handed `stream_handed` frames to the output so
// far: never more, so it holds at the stream's length once the output plays silence past it.
int64_t heard_stream_frame(const heard_clock &clock, int64_t now_ns, int64_t stream_handed);
