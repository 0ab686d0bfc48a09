// The silent clock (sound_clock_silent.cpp): real time from where the stream was taken up, up
// to its end as far as it is known. The device clock hands the stream to it while no output plays.
#pragma once
#include <cstdint>

struct sound_stream;

// ms, between 0 and the 32-bit limit whatever the length says.
int32_t sound_silent_time(uint32_t play_ticks, uint32_t now_ticks, int64_t length_ms);
void sound_silent_begin(sound_stream *stream, int64_t from_frame);
int64_t sound_silent_frame(sound_stream *stream);
int32_t sound_silent_position(sound_stream *stream);
