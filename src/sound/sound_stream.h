// The stream (sound_stream.cpp): one music file decoded, handed out at the mixing rate and counted,
// with where the clocks have taken it up.
#pragma once
#include <samplerate.h>

#include <atomic>
#include <cstdint>

#include "sound/sound_decoder.h"
#include "sound/sound_scan.h"

struct sound_stream {
    int fd;
    sound_source source;
    float stereo_in[SOUND_CHUNK_FRAMES * 2];  // downmixed, at the file's rate
    long stereo_in_count;
    long stereo_in_used;
    bool input_ended;
    SRC_STATE *resampler;        // null when the file's rate is the mixing rate
    double resample_ratio;
    float mixed[SOUND_CHUNK_FRAMES * 2 * 8];  // at the mixing rate, ready to hand out
    long mixed_count;
    long mixed_used;
    std::atomic<bool> ended;
    std::atomic<int64_t> length_frames;  // at the mixing rate, once decoding has reached the end
    std::atomic<int64_t> frames_played;
    std::atomic<bool> playing;
    std::atomic<bool> abandoned;         // stopped: the decoder gives up whatever it is crossing
    std::atomic<int64_t> silent_from_frame;   // where the silent clock took the stream up
    std::atomic<uint32_t> silent_from_ticks;  // SDL_GetTicks then
    sound_scan scan;
};

// Decodes and drops frames until frames_played reaches `frame` or the stream ends.
void sound_stream_skip_to(sound_stream *stream, int64_t frame);
