// Time arithmetic of the sound layer: the mixing rate, and frames at that rate as milliseconds,
// shared by every clock.
#include "sound/sound_time.h"

#include <chrono>

#include "sound/sound.h"

int sound_rate = 44100;  // Hz, stereo, 16-bit

int sound_mix_rate(void) { return sound_rate; }

// Whole seconds and the rest apart, so no count of frames overflows on the way.
int32_t sound_frames_to_ms(int64_t frames)
{
    if (sound_rate <= 0)
        return 0;
    int64_t ms = frames / sound_rate * 1000 + frames % sound_rate * 1000 / sound_rate;
    if (ms > INT32_MAX)
        return INT32_MAX;
    if (ms < INT32_MIN)
        return INT32_MIN;
    return (int32_t)ms;
}

// Division truncates toward zero, so a positive remainder takes the frame up one.
int64_t sound_ms_to_frames(int32_t ms)
{
    int64_t scaled = (int64_t)ms * sound_rate;
    return scaled / 1000 + (scaled % 1000 > 0);
}

int64_t sound_monotonic_ns(void)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}
