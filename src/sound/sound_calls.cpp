// The sound layer's calls (sound.h): sound_init chooses the clock once, the device's or the
// virtual one, and every call after it goes to that clock.
#include <new>

#include "sound/sound_clocks.h"
#include "sound/sound_decoder.h"
#include "sound/sound_output_keeper.h"
#include "sound/sound_stream.h"
#include "sound/sound_time.h"

// Before sound_init: no clock, so a stream does not play and its position is 0.
static bool no_clock_play(sound_stream *) { return false; }
static int32_t no_clock_position(sound_stream *) { return 0; }
static void no_clock_stop(sound_stream *) {}
static sound_clock no_clock_running(void) { return SOUND_CLOCK_NONE; }
static const sound_clock_ops sound_no_clock = {no_clock_play, no_clock_position, no_clock_stop,
                                               no_clock_running};

static const sound_clock_ops *sound_clock_chosen = &sound_no_clock;  // by sound_init
static bool sound_virtual_wanted;  // by sound_use_virtual_clock, for the next sound_init

void sound_use_virtual_clock(void) { sound_virtual_wanted = true; }

sound_clock sound_active_clock(void) { return sound_clock_chosen->running(); }

// The device clock unless the offline capture asked for the virtual one. It does not wait for
// the output: until the output answers (or for good, where there is none) it plays on the
// silent clock.
bool sound_init(int mix_rate, int max_channels, unsigned flags)
{
    (void)max_channels;  // one stream plays at a time
    (void)flags;
    sound_rate = mix_rate;
    if (sound_virtual_wanted) {
        sound_clock_chosen = &sound_virtual_clock;
        return true;
    }
    sound_clock_chosen = &sound_device_clock;
    return sound_output_open(mix_rate);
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
    stream->playing = true;  // first: the output's keeper may take the stream up at once
    if (!sound_clock_chosen->play(stream))
        stream->playing = false;
    return stream->playing;
}

int32_t sound_stream_time(sound_stream *stream)
{
    if (!stream)
        return 0;
    return sound_clock_chosen->position(stream);
}

bool sound_stream_stop(sound_stream *stream)
{
    if (!stream)
        return false;
    stream->abandoned = true;  // so the output lets go of the stream at once, whatever it is decoding
    sound_clock_chosen->stop(stream);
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
