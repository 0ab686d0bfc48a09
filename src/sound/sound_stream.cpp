// Stream: the six calls of the sound layer, and the hand-out of decoded frames that every
// clock's position rests on.
#include <SDL.h>
#include <cmath>
#include <new>

#include "sound/sound_internal.h"

std::atomic<sound_clock> sound_clock_in_use{SOUND_CLOCK_DEVICE};
int sound_rate = 44100;  // Hz, stereo, 16-bit

int sound_mix_rate(void) { return sound_rate; }
sound_clock sound_active_clock(void) { return sound_clock_in_use; }

bool sound_init(int mix_rate, int max_channels, unsigned flags)
{
    (void)max_channels;  // one stream plays at a time
    (void)flags;
    sound_rate = mix_rate;
    if (sound_clock_in_use == SOUND_CLOCK_VIRTUAL)
        return true;
    return sound_device_open(mix_rate);  // sets the clock: the device's, or silent until it answers
}

sound_stream *sound_stream_open(const char *path, unsigned mode, int memory_length)
{
    (void)mode;  // every stream is exact to the frame
    if (!path || memory_length != 0)
        return nullptr;
    sound_stream *stream = new (std::nothrow) sound_stream();
    if (!stream)
        return nullptr;
    stream->fd = -1;
    if (!sound_decoder_open(stream, path)) {
        delete stream;
        return nullptr;
    }
    return stream;
}

bool sound_stream_play(int channel, sound_stream *stream)
{
    if (!stream || channel != 0)
        return false;
    stream->playing = true;
    if (sound_clock_in_use != SOUND_CLOCK_VIRTUAL)
        sound_device_attach(stream);
    return true;
}

// ms, truncated toward zero, saturated at the 32-bit limits. Whole seconds and the rest apart,
// so no count of frames overflows on the way.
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

int32_t sound_stream_time(sound_stream *stream)
{
    if (!stream)
        return 0;
    if (sound_clock_in_use != SOUND_CLOCK_VIRTUAL)
        return sound_device_position(stream);  // the device's or the silent clock, as it plays now
    return sound_frames_to_ms(stream->frames_played.load());  // frames handed out so far
}

bool sound_stream_stop(sound_stream *stream)
{
    if (!stream)
        return false;
    stream->abandoned = true;  // so the output lets go of the stream at once, whatever it is decoding
    if (sound_clock_in_use != SOUND_CLOCK_VIRTUAL)
        sound_device_attach(nullptr);
    stream->playing = false;
    return true;
}

bool sound_stream_close(sound_stream *stream)
{
    if (!stream)
        return false;
    sound_stream_stop(stream);
    sound_decoder_close(stream);
    delete stream;
    return true;
}

// The header's word is not taken: the length is what the file decodes to.
int64_t sound_stream_length(sound_stream *stream)
{
    if (!stream)
        return 0;
    if (!stream->ended)
        sound_scan_wait(stream);
    return sound_known_end(stream);
}

// Clipped, and a value that is not a number (a broken decode) is silence.
static int16_t to_sample(float value)
{
    if (!(value == value))
        return 0;
    float scaled = value * 32768.0f;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return (int16_t)lrintf(scaled);
}

void sound_stream_skip_to(sound_stream *stream, int64_t frame)
{
    static int16_t dropped[2 * SOUND_CHUNK_FRAMES];
    int64_t left;
    while ((left = frame - stream->frames_played.load()) > 0 && !stream->ended)
        sound_stream_read(stream, dropped, left < SOUND_CHUNK_FRAMES ? left : SOUND_CHUNK_FRAMES);
}

int64_t sound_stream_read(sound_stream *stream, int16_t *stereo, int64_t frames)
{
    int64_t done = 0;
    while (stream && done < frames && !stream->ended) {
        if (stream->mixed_used == stream->mixed_count && !sound_decode_more(stream)) {
            stream->length_frames = stream->frames_played.load() + done;
            stream->ended = true;
            break;
        }
        while (done < frames && stream->mixed_used < stream->mixed_count) {
            stereo[2 * done] = to_sample(stream->mixed[2 * stream->mixed_used]);
            stereo[2 * done + 1] = to_sample(stream->mixed[2 * stream->mixed_used + 1]);
            stream->mixed_used++;
            done++;
        }
    }
    for (int64_t i = 2 * done; i < 2 * frames; i++)
        stereo[i] = 0;
    if (stream)
        stream->frames_played.fetch_add(done);
    return done;
}
