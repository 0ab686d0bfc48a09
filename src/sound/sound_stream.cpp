// Stream: hands out the decoded frames as 16-bit stereo and counts them; every clock's position
// rests on that count. The calls that open, play, time and close a stream are in sound_calls.cpp.
#include "sound/sound_stream.h"

#include <cmath>

#include "sound/sound.h"
#include "sound/sound_scan.h"

// The header's word is not taken: the length is what the file decodes to.
int64_t sound_stream_length(sound_stream *stream)
{
    if (!stream)
        return 0;
    if (!stream->ended)
        sound_scan_wait(stream);
    if (!stream->ended && stream->scan.failed.load())
        return -1;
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
