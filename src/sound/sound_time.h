// Time arithmetic of the sound layer: the mixing rate, and frames at that rate as milliseconds,
// shared by every clock.
#pragma once
#include <cstdint>

extern int sound_rate;  // Hz, the mixing rate sound_init was given; 44100 until then

// ms, truncated toward zero, saturated at the 32-bit limits; 0 at a rate that is not positive.
int32_t sound_frames_to_ms(int64_t frames);
// The first frame at the mixing rate whose ms is `ms` (rounded up): a clock that hands its
// position over to another in frames never steps back by the truncation.
int64_t sound_ms_to_frames(int32_t ms);
// ns of the monotonic clock: the time every output stamps its callbacks with.
int64_t sound_monotonic_ns(void);
