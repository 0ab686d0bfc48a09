// Sound layer internals shared by the stream, the decoder and the three clocks.
#pragma once
#include <atomic>
#include <cstdint>
#include <samplerate.h>
#include <sndfile.h>

#include "sound/sound.h"

struct sound_mp3;

constexpr int SOUND_CHUNK_FRAMES = 1024;  // frames decoded from the file at a time

struct sound_stream {
    SNDFILE *file;
    sound_mp3 *mp3;              // in place of file for MP3 (sound_mp3.cpp)
    int file_channels;
    int file_rate;
    float *file_frames;          // one chunk as read from the file, all its channels
    float stereo_in[SOUND_CHUNK_FRAMES * 2];  // downmixed, at the file's rate
    long stereo_in_count;
    long stereo_in_used;
    bool input_ended;
    SRC_STATE *resampler;        // null when the file's rate is the mixing rate
    double resample_ratio;
    float mixed[SOUND_CHUNK_FRAMES * 2 * 8];  // at the mixing rate, ready to hand out
    long mixed_count;
    long mixed_used;
    bool ended;
    int64_t length_frames;       // at the mixing rate: an estimate until the end is reached
    std::atomic<int64_t> frames_played;
    bool playing;
    uint32_t play_ticks;         // SDL_GetTicks at play, for the silent clock
};

// Decoder: fills stream->mixed with the next piece; false at the end of the stream.
bool sound_decode_more(sound_stream *stream);
bool sound_decoder_open(sound_stream *stream, const char *path);
void sound_decoder_close(sound_stream *stream);

// Outputs and clocks.
bool sound_device_open(int mix_rate);
void sound_device_attach(sound_stream *stream);   // null detaches
int32_t sound_device_position(sound_stream *stream);
int32_t sound_silent_time(uint32_t play_ticks, uint32_t now_ticks, int64_t length_ms);
int32_t sound_silent_position(sound_stream *stream);
int32_t sound_frames_to_ms(int64_t frames);
extern sound_clock sound_clock_in_use;
extern int sound_rate;
