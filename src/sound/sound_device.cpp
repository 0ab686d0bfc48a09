// Device clock: SDL's audio output pulls the stream from its callback; the position is the
// frames handed to the device so far.
#include <SDL.h>

#include "sound/sound_internal.h"

static sound_stream *device_stream;  // touched under SDL's audio lock only
static bool device_open;

static void device_callback(void *, Uint8 *out, int bytes)
{
    int64_t frames = bytes / 4;  // 16-bit stereo
    if (device_stream)
        sound_stream_read(device_stream, (int16_t *)out, frames);
    else
        SDL_memset(out, 0, (size_t)bytes);
}

bool sound_device_open(int mix_rate)
{
    if (device_open)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)
        return false;
    SDL_AudioSpec wanted = {};
    wanted.freq = mix_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 2048;
    wanted.callback = device_callback;
    // Passing no obtained spec makes SDL convert to whatever the device really takes.
    if (SDL_OpenAudio(&wanted, nullptr) < 0)
        return false;
    device_open = true;
    return true;
}

void sound_device_attach(sound_stream *stream)
{
    if (!device_open)
        return;
    SDL_LockAudio();
    device_stream = stream;
    SDL_UnlockAudio();
    SDL_PauseAudio(stream ? 0 : 1);
}
