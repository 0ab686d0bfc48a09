// Virtual clock: no device; whoever renders the show offline pulls the frames with
// sound_stream_read, one video frame's worth at a time, and the position follows them.
#include "sound/sound_clocks.h"
#include "sound/sound_stream.h"
#include "sound/sound_time.h"

int64_t sound_virtual_frames_at(int64_t video_frame, int fps)
{
    return video_frame * sound_rate / fps;  // frames; truncated, so the spans add up exactly
}

// Playing and stopping ask nothing of the clock: the caller's reads are the output.
static bool virtual_play(sound_stream *) { return true; }
static void virtual_stop(sound_stream *) {}
static int32_t virtual_position(sound_stream *stream) { return sound_frames_to_ms(stream->frames_played.load()); }
static sound_clock virtual_running(void) { return SOUND_CLOCK_VIRTUAL; }

const sound_clock_ops sound_virtual_clock = {virtual_play, virtual_position, virtual_stop, virtual_running};
