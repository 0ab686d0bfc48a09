// Virtual clock: no device; whoever renders the show offline pulls the frames with
// sound_stream_read, one video frame's worth at a time, and the position follows them.
#include "sound/sound_internal.h"

void sound_use_virtual_clock(void) { sound_clock_in_use = SOUND_CLOCK_VIRTUAL; }

int64_t sound_virtual_frames_at(int64_t video_frame, int fps)
{
    return video_frame * sound_rate / fps;  // frames; truncated, so the spans add up exactly
}
