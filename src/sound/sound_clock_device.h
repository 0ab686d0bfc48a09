// The device clock (sound_clock_device.cpp): the stream's frame heard from the audio output, by
// the heard clock that the output's callback keeps. The output keeper tells it when the output
// comes and goes; while none plays the stream, the silent clock stands in.
#pragma once
#include <cstdint>

#include "sound/sound_output.h"

// The output's callback: `frames` of 16-bit stereo into `out`, the first of which is heard
// after the `queued` frames at the mixing rate that wait ahead of it at monotonic time now_ns.
void sound_device_fill(int16_t *out, int64_t frames, int64_t now_ns, int64_t queued);

// From the keeper: the output has opened, paused (a stream playing goes on it from where the
// silent clock has got to), or is about to close (the silent clock takes the stream up from
// the frame heard).
void sound_device_output_opened(const sound_output_ops *output);
void sound_device_output_closing(void);
bool sound_device_playing(void);          // a stream plays, on the output or the silent clock
int64_t sound_device_last_fill_ns(void);  // monotonic: when the output's callback last ran
