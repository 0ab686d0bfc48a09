// Music stream: opens, plays, times, stops and closes the music through the sound layer.
// No result is looked at: without a stream every call does nothing and the position is 0.
#include "media/music.h"

#include "media/data_root.h"
#include "sound/sound.h"

sound_stream *music_stream;

constexpr int music_mix_rate = 44100;  // Hz
constexpr int music_channels = 32;     // software channels asked of the sound system
constexpr int music_channel = 0;

void open_music(void)
{
    sound_init(music_mix_rate, music_channels, 0);
    music_stream = sound_stream_open(data_path("nuv000.nuv").c_str(), SOUND_MPEG_ACCURATE, 0);
}

void play_music(void) { sound_stream_play(music_channel, music_stream); }

int32_t music_position(void) { return sound_stream_time(music_stream); }

void stop_music(void)
{
    sound_stream_stop(music_stream);
    sound_stream_close(music_stream);
}
