// SDL's audio output: SDL's callback pulls the frames from the device clock's hand-out. SDL does
// not say when they are heard: what waits ahead of a fresh buffer is worked out from its driver.
#include "sound/sound_output_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "sound/sound_clock_device.h"
#include "sound/sound_time.h"

// 93 ms at 44100 Hz: the output rides out the thread being held up for most of that without
// running dry (with half of it, a busy machine's pauses were heard as gaps); the heard clock
// takes the latency it adds back out.
constexpr int sdl_buffer_frames = 4096;

static int64_t sdl_queued_frames;  // at the mixing rate: ahead of a fresh buffer, on the way out

static void sdl_callback(void *, Uint8 *out, int bytes)
{
    // When the output asked, before the decoding takes its time.
    sound_device_fill((int16_t *)out, bytes / 4, sound_monotonic_ns(), sdl_queued_frames);  // 16-bit stereo
}

// What waits ahead of a fresh buffer, as far as SDL lets it be known: the disk and dummy outputs
// write each buffer away at once; the others ask for the next buffer while the last one is still
// on its way out. On Windows, SDL 1.2's DirectSound and waveout outputs keep two buffers, one
// playing while the next is filled: one buffer waits ahead. PulseAudio, as SDL sets up its stream, holds one buffer in all (measured with
// bench/sync_check.sh), the double buffering that ALSA and most outputs use too. SDL's PipeWire
// output is asked for a buffer once a graph period before it plays, and the period is at most
// PipeWire's default maximum quantum, 2048 frames (measured likewise). What PipeWire queues beyond
// that is not told: its PulseAudio protocol reports 0 for a stream's buffer and sink latency.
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

// SDL's open waits as long as the server does.
static bool sdl_open(int mix_rate)
{
    sound_output_sdl_quiet();
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)
        return false;
    SDL_AudioSpec wanted = {};
    wanted.freq = mix_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = sdl_buffer_frames;
    wanted.callback = sdl_callback;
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
    sdl_queued_frames = queued_ahead(opened, mix_rate);
    return true;
}

bool sound_output_sdl_wanted(void) { return true; }

// SDL_Quit closes the output behind the layer's back: after it, nothing is left to lock or close.
static bool sdl_initialised(void) { return SDL_WasInit(SDL_INIT_AUDIO) != 0; }

static void sdl_close(void)
{
    if (sdl_initialised())
        SDL_CloseAudio();
}

static void sdl_lock(void)
{
    if (sdl_initialised())
        SDL_LockAudio();
}

static void sdl_unlock(void)
{
    if (sdl_initialised())
        SDL_UnlockAudio();
}

static void sdl_play(bool on)
{
    if (sdl_initialised())
        SDL_PauseAudio(on ? 0 : 1);
}

static bool sdl_gone(void) { return !sdl_initialised() || sound_output_sdl_stopped(); }

const sound_output_ops sound_output_sdl = {"SDL", sdl_open, sdl_close, sdl_lock, sdl_unlock, sdl_play, sdl_gone};
