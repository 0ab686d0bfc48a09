// Silent clock: with no audio device playing, the stream is not heard, and its position follows
// real time from where it began (play, or where the output left off), stopping at the stream's
// end, as far as it is known: the show runs on a machine without sound, or while the sound
// server is away.
#include "sound/sound_clock_silent.h"

#include <SDL.h>

#include "sound/sound_scan.h"
#include "sound/sound_stream.h"
#include "sound/sound_time.h"

// ms, between 0 and the 32-bit limit whatever the length says.
int32_t sound_silent_time(uint32_t play_ticks, uint32_t now_ticks, int64_t length_ms)
{
    int64_t elapsed = (int64_t)(uint32_t)(now_ticks - play_ticks);  // ms; SDL ticks wrap at 2^32
    int64_t position = elapsed < length_ms ? elapsed : length_ms;
    if (position < 0)
        return 0;
    return position > INT32_MAX ? INT32_MAX : (int32_t)position;
}

void sound_silent_begin(sound_stream *stream, int64_t from_frame)
{
    stream->silent_from_frame.store(from_frame);
    stream->silent_from_ticks.store(SDL_GetTicks());
    sound_scan_start(stream);
}

// The end as far as the length scan has got: the clock holds there until the scan goes on.
int32_t sound_silent_position(sound_stream *stream)
{
    if (!stream->playing.load())
        return 0;
    int64_t from_ms = sound_frames_to_ms(stream->silent_from_frame.load());
    int64_t end_ms = sound_frames_to_ms(sound_known_end(stream));
    int64_t position = from_ms + sound_silent_time(stream->silent_from_ticks.load(), SDL_GetTicks(), end_ms - from_ms);
    return position > INT32_MAX ? INT32_MAX : (int32_t)position;
}

int64_t sound_silent_frame(sound_stream *stream)
{
    return sound_ms_to_frames(sound_silent_position(stream));
}
