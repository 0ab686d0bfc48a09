// The silent clock: with no audio device the position follows real time from play, up to the
// stream's real end. No case depends on another's having run.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "sound/sound.h"
#include "sound/sound_clock_silent.h"
#include "sound/sound_time.h"
#include "support/files.h"
#include "support/sounds.h"
#include "support/waiting.h"

TEST(silent_clock, elapsed_ms_since_play_capped_at_the_length)
{
    struct { uint32_t play, now; int64_t length; int32_t expected; } cases[] = {
        {1000, 1000, 5000, 0},
        {1000, 1250, 5000, 250},
        {1000, 6000, 5000, 5000},
        {1000, 90000, 5000, 5000},
        {0xFFFFFF00u, 0x100u, 5000, 512},  // the tick counter wrapped
        // Past 2^31 ms (a length beyond 24 days, or a run that long) the position holds there.
        {0, 0xFFFFFFFFu, INT64_MAX, INT32_MAX},
        {0, 3000000000u, 2500000000, INT32_MAX},
        {0, 1000, -5, 0},  // no length gives no negative position
    };
    for (const auto &c : cases)
        EXPECT_EQ(sound_silent_time(c.play, c.now, c.length), c.expected) << c.play << " " << c.now;
}

// A FLAC whose header says "length unknown" (as one written to a pipe does): the clock still
// stops at the music's real end, and holds there.
TEST(silent_clock, no_audio_device_still_times_the_stream_up_to_its_real_end)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(sound_init(44100, 32, 0));
    EXPECT_EQ(sound_active_clock(), SOUND_CLOCK_SILENT);
    temp_dir dir;
    std::string whole = dir.file("whole.flac"), path = dir.file("half_second.nuv");
    ASSERT_TRUE(write_sound(whole, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, tone(44100, 2, 0.5, 300)));
    write_bytes(path, with_flac_samples(read_bytes(whole), 0));
    sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(sound_stream_time(stream), 0);
    uint32_t before = SDL_GetTicks();
    ASSERT_TRUE(sound_stream_play(0, stream));
    int32_t position = 0, last = 0;
    uint32_t reached = 0;
    // Up to the end it never runs ahead of the time since play nor back; at the end it holds.
    bool held = wait_for([&] {
        uint32_t now_before = SDL_GetTicks();
        position = sound_stream_time(stream);
        EXPECT_LE(position, (int32_t)(SDL_GetTicks() - before));
        EXPECT_GE(position, last);
        last = position;
        if (position == 500 && reached == 0)
            reached = now_before;
        return reached != 0 && now_before - reached > 300;
    });
    EXPECT_TRUE(held) << "waited for the position to reach 500 ms and hold for 300 ms; last " << position << " ms";
    EXPECT_EQ(sound_stream_time(stream), 500);
    EXPECT_TRUE(sound_stream_close(stream));
}

TEST(silent_clock, frames_to_ms_truncates_and_saturates_instead_of_overflowing)
{
    ASSERT_EQ(sound_mix_rate(), 44100);  // the layer's own rate, before any sound_init
    // A 4 GB 8-bit mono WAV at 200 Hz: 2^32 frames, 220.5 times as many at 44.1 kHz.
    int64_t very_long = (int64_t)(4294967296.0 * 220.5);
    struct { int64_t frames; int32_t ms; } cases[] = {
        {0, 0}, {44, 0}, {44100, 1000}, {44540, 1009}, {-44100, -1000},
        {(int64_t)INT32_MAX * 44100 / 1000, INT32_MAX - 1}, {very_long, INT32_MAX},
        {INT64_MAX, INT32_MAX}, {INT64_MIN, INT32_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sound_frames_to_ms(c.frames), c.ms) << c.frames;
    EXPECT_EQ(sound_silent_time(0, 90000, sound_frames_to_ms(very_long)), 90000) << "the clock runs on";
}

// The device clock takes up from the silent clock at the frame of the silent clock's ms: that
// frame must read as the same ms, or the position would step back as the output comes back.
TEST(silent_clock, ms_handed_over_as_frames_read_back_as_the_same_ms)
{
    ASSERT_EQ(sound_mix_rate(), 44100);
    struct { int32_t ms; int64_t frames; } cases[] = {
        {0, 0}, {1, 45}, {10, 441}, {2309, 101827}, {-1, -44}, {INT32_MAX, 94704028833LL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sound_ms_to_frames(c.ms), c.frames) << c.ms;
    for (int32_t ms = 0; ms < 200000; ms++)
        ASSERT_EQ(sound_frames_to_ms(sound_ms_to_frames(ms)), ms);
}
