// Device clock: SDL's audio output pulls the stream from its callback; the position is the
// frame being heard, from the heard clock kept at each callback and read on a monotonic clock.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "sound/sound_heard_clock.h"
#include "sound/sound_internal.h"

static sound_stream *device_stream;  // touched under SDL's audio lock only
static bool device_open;
static int64_t device_queued_frames;  // at the mixing rate: ahead of a fresh buffer, on the way out
static int64_t device_frames_handed;  // music and silence handed out since play; callback only
static heard_clock device_clock = heard_clock_start(44100);  // under device_clock_lock
static std::mutex device_clock_lock;

// 93 ms at 44100 Hz: the output rides out the thread being held up for most of that without
// running dry (with half of it, a busy machine's pauses were heard as gaps); the heard clock
// takes the latency it adds back out.
constexpr int device_buffer_frames = 4096;

static int64_t monotonic_ns(void)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

static void device_callback(void *, Uint8 *out, int bytes)
{
    int64_t now = monotonic_ns();  // when the output asked, before the decoding takes its time
    int64_t frames = bytes / 4;    // 16-bit stereo
    if (device_stream)
        sound_stream_read(device_stream, (int16_t *)out, frames);
    else
        SDL_memset(out, 0, (size_t)bytes);
    {
        std::lock_guard<std::mutex> hold(device_clock_lock);
        device_clock = heard_clock_on_callback(device_clock, now, device_frames_handed, frames,
                                               device_queued_frames);
    }
    device_frames_handed += frames;
}

// What waits ahead of a fresh buffer, as far as SDL lets it be known: the disk and dummy outputs
// write each buffer away at once; the others ask for the next buffer while the last one is still
// on its way out. PulseAudio, as SDL sets up its stream, holds one buffer in all (measured with
// bench/sync_check.sh), the double buffering that ALSA and most outputs use too. SDL's PipeWire
// output is asked for a buffer once a graph period before it plays, and the period is at most
// PipeWire's default maximum quantum, 2048 frames (measured likewise).
static int64_t queued_ahead(const SDL_AudioSpec &opened, int mix_rate)
{
    char name[32] = "";
    SDL_AudioDriverName(name, (int)sizeof name);
    if (!strcmp(name, "disk") || !strcmp(name, "dummy"))
        return 0;
    int64_t frames = opened.samples;
    if (!strcmp(name, "pipewire"))
        frames = std::min<int64_t>(frames, 2048);
    return frames * mix_rate / opened.freq;
}

bool sound_device_open(int mix_rate)
{
    // SDL_Quit closes the output behind the layer's back: open it again then.
    if (device_open && SDL_WasInit(SDL_INIT_AUDIO))
        return true;
    device_open = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)
        return false;
    SDL_AudioSpec wanted = {};
    wanted.freq = mix_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = device_buffer_frames;
    wanted.callback = device_callback;
    SDL_AudioSpec opened = {};
    if (SDL_OpenAudio(&wanted, &opened) < 0)
        return false;
    if (opened.freq != wanted.freq || opened.format != wanted.format || opened.channels != wanted.channels) {
        // The output takes another format: reopen and let SDL convert, keeping what it opened.
        SDL_CloseAudio();
        SDL_AudioSpec converted = wanted;
        if (SDL_OpenAudio(&converted, nullptr) < 0)
            return false;
    }
    if (opened.freq <= 0)
        opened.freq = mix_rate;
    device_queued_frames = queued_ahead(opened, mix_rate);
    device_open = true;
    return true;
}

void sound_device_attach(sound_stream *stream)
{
    if (!device_open)
        return;
    SDL_LockAudio();
    device_stream = stream;
    if (stream) {
        device_frames_handed = 0;
        std::lock_guard<std::mutex> hold(device_clock_lock);
        device_clock = heard_clock_start(sound_rate);
    }
    SDL_UnlockAudio();
    SDL_PauseAudio(stream ? 0 : 1);
}

// Frames heard, never past those the stream has handed out: 0 before play, and it holds at the
// length at the end. Without an open device, whoever reads the stream by hand is the output.
int32_t sound_device_position(sound_stream *stream)
{
    int64_t handed = stream->frames_played.load();
    if (!device_open)
        return sound_frames_to_ms(handed);
    std::lock_guard<std::mutex> hold(device_clock_lock);
    return sound_frames_to_ms(heard_stream_frame(device_clock, monotonic_ns(), handed));
}
