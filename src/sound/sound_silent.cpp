// Silent clock: with no audio device the stream is not heard, and its position follows real
// time from play, stopping at the stream's length, so the show runs on a machine without sound.
#include <SDL.h>

#include "sound/sound_internal.h"

// ms, between 0 and the 32-bit limit whatever the length says.
int32_t sound_silent_time(uint32_t play_ticks, uint32_t now_ticks, int64_t length_ms)
{
    int64_t elapsed = (int64_t)(uint32_t)(now_ticks - play_ticks);  // ms; SDL ticks wrap at 2^32
    int64_t position = elapsed < length_ms ? elapsed : length_ms;
    if (position < 0)
        return 0;
    return position > INT32_MAX ? INT32_MAX : (int32_t)position;
}

int32_t sound_silent_position(sound_stream *stream)
{
    if (!stream->playing)
        return 0;
    return sound_silent_time(stream->play_ticks, SDL_GetTicks(), sound_frames_to_ms(stream->length_frames));
}
