// Fuzz target: arbitrary bytes as the music file, opened and decoded by the sound layer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "sound/sound.h"

static std::string input_path(void)
{
    static std::string path = "/tmp/sound_open_fuzz." + std::to_string(getpid());
    return path;
}

// The layer started as the offline capture starts it, so the position follows the frames read.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    sound_use_virtual_clock();
    sound_init(44100, 32, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = input_path();
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
    if (stream) {
        static int16_t frames[2 * 4096];
        // At most about six seconds of audio an input, so each one stays quick.
        for (int i = 0; i < 64 && sound_stream_read(stream, frames, 4096) > 0; i++)
            sound_stream_time(stream);
        sound_stream_close(stream);
    }
    remove(path.c_str());
    return 0;
}
