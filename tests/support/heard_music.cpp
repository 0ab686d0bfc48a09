// The music decoded through the sound layer's own stream, a second at a time, to its end.
#include "support/heard_music.h"

#include "sound/sound.h"

std::vector<int16_t> decoded_music(const std::string &path)
{
    sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
    std::vector<int16_t> music;
    std::vector<int16_t> chunk(2 * 44100);
    while (stream) {
        int64_t got = sound_stream_read(stream, chunk.data(), 44100);
        music.insert(music.end(), chunk.begin(), chunk.begin() + 2 * got);
        if (got < 44100)
            break;
    }
    sound_stream_close(stream);
    return music;
}
