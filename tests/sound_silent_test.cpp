// The silent clock: with no audio device the position follows real time from play, up to the
// stream's length.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sound/sound.h"
#include "sound/sound_internal.h"
#include "support.h"

TEST(silent_clock, elapsed_ms_since_play_capped_at_the_length)
{
    struct { uint32_t play, now; int64_t length; int32_t expected; } cases[] = {
        {1000, 1000, 5000, 0},
        {1000, 1250, 5000, 250},
        {1000, 6000, 5000, 5000},
        {1000, 90000, 5000, 5000},
        {0xFFFFFF00u, 0x100u, 5000, 512},  // the tick counter wrapped
    };
    for (const auto &c : cases)
        EXPECT_EQ(sound_silent_time(c.play, c.now, c.length), c.expected) << c.play << " " << c.now;
}

TEST(silent_clock, no_audio_device_still_opens_and_times_the_stream)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(sound_init(44100, 32, 0));
    EXPECT_EQ(sound_active_clock(), SOUND_CLOCK_SILENT);
    temp_dir dir;
    std::string path = dir.file("half_second.wav");
    ASSERT_TRUE(write_sound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, tone(44100, 2, 0.5, 300)));
    sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(sound_stream_time(stream), 0);
    ASSERT_TRUE(sound_stream_play(0, stream));
    SDL_Delay(30);  // at least 30 ms pass
    int32_t position = sound_stream_time(stream);
    EXPECT_GE(position, 30);
    EXPECT_LE(position, 500);
    SDL_Delay(600);
    EXPECT_EQ(sound_stream_time(stream), 500);
    EXPECT_TRUE(sound_stream_close(stream));
}
