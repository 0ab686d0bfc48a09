// The layer's audio output, on SDL's dummy output (the device clock): an output that SDL_Quit
// closed is found gone, the music going on on the silent clock and back on the output without
// running back, and sound_init asked again opens it afresh; a program ends with its own status
// whether it lets go of the output or not.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/program_end.h"
#include "sound/sound.h"
#include "sound/sound_output_keeper.h"
#include "support/files.h"
#include "support/sounds.h"
#include "support/waiting.h"

static bool on_the_device(void) { return sound_active_clock() == SOUND_CLOCK_DEVICE; }

static std::string thirty_seconds_of_tone(const temp_dir &dir)
{
    std::string path = dir.file("tone.wav");
    return write_sound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, tone(44100, 2, 30, 440)) ? path : "";
}

// The position, read again and again: it never runs back.
struct position_watch {
    sound_stream *stream;
    int32_t last = 0;
    std::string ran_back;
    explicit position_watch(sound_stream *watched) : stream(watched) {}
    int32_t read()
    {
        int32_t now = sound_stream_time(stream);
        if (now < last && ran_back.empty())
            ran_back = "from " + std::to_string(last) + " ms to " + std::to_string(now) + " ms";
        last = now;
        return now;
    }
    // Polls until the position has moved on by `ms` on the device clock.
    bool moves_on_the_device(int32_t ms)
    {
        int32_t from = read();
        return wait_for([&] { return read() >= from + ms && on_the_device(); });
    }
};

// SDL_Quit is called while nothing plays, as a program shuts SDL down between two pieces of
// music: a call into SDL's audio beside it, from the layer's thread, would race its shutdown.
TEST(sound_output, closed_by_sdl_quit_it_is_found_gone_the_music_goes_on_silently_and_back_on_it)
{
    temp_dir dir;
    std::string path = thirty_seconds_of_tone(dir);
    ASSERT_NE(path, "");
    sound_init(44100, 32, 0);
    ASSERT_TRUE(wait_for(on_the_device)) << "waited for the device clock; last seen clock " << sound_active_clock();

    // The music played on an output that has gone: the layer finds it gone and opens it again.
    SDL_Quit();
    sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(sound_stream_play(0, stream));
    position_watch watch{stream};
    EXPECT_TRUE(watch.moves_on_the_device(300))
        << "the music did not go on on the output; position " << watch.last << " ms on clock " << sound_active_clock();
    EXPECT_EQ(watch.ran_back, "") << "the position ran back";
    sound_stream_close(stream);

    // sound_init asked again sees that the output has gone, and opens it again.
    SDL_Quit();
    EXPECT_FALSE(sound_init(44100, 32, 0)) << "the output SDL_Quit closed was taken as open";
    ASSERT_TRUE(wait_for(on_the_device)) << "the output did not open again; last seen clock " << sound_active_clock();
    EXPECT_TRUE(sound_init(44100, 32, 0)) << "the output open again, unchanged";
    EXPECT_STREQ(sound_output_name(), "SDL");
}

// With the music playing and the layer's thread running, the program ends, through end_program
// or without letting go of the output at all: with its own status either way (nothing of the
// layer ends it in its place, nor aborts it).
TEST(sound_output, a_program_ends_with_its_own_status_whether_it_lets_go_of_the_output_or_not)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    temp_dir dir;
    std::string path = thirty_seconds_of_tone(dir);
    ASSERT_NE(path, "");
    for (bool lets_go : {false, true}) {
        EXPECT_EXIT(
            {
                sound_init(44100, 32, 0);
                sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
                sound_stream_play(0, stream);
                bool playing = wait_for([&] { return on_the_device() && sound_stream_time(stream) > 0; });
                fprintf(stderr, "%s\n", playing ? "playing on the output" : "not playing on the output");
                if (lets_go) {
                    sound_stream_close(stream);
                    exit(end_program(3));
                }
                exit(3);
            },
            ::testing::ExitedWithCode(3), "playing on the output")
            << (lets_go ? "through end_program" : "without letting go");
    }
}
