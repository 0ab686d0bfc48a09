// A clock: where the stream is taken up when it plays, and where its position comes from.
// sound_init chooses one (sound_calls.cpp); until then no clock plays anything.
#pragma once
#include <cstdint>

#include "sound/sound.h"

struct sound_clock_ops {
    bool (*play)(sound_stream *stream);         // false: the stream does not play
    int32_t (*position)(sound_stream *stream);  // ms from the stream's start
    void (*stop)(sound_stream *stream);         // lets go of the stream, whatever it is doing
    sound_clock (*running)(void);               // which clock the position follows now
};
extern const sound_clock_ops sound_device_clock;   // sound_clock_device.cpp
extern const sound_clock_ops sound_virtual_clock;  // sound_clock_virtual.cpp
