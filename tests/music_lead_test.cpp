// The timeline's music position on the device clock: ahead of the sound layer's by what the next
// present adds, never more than a held-up frame and a half, and never back when the passes stop
// presenting.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/music.h"
#include "sound/sound.h"
#include "support/files.h"
#include "support/sounds.h"
#include "support/waiting.h"

TEST(music_lead, leads_the_heard_position_by_a_frame_and_a_half_at_most_and_never_runs_back)
{
    temp_dir dir;
    mkdir(dir.file("data").c_str(), 0755);
    ASSERT_TRUE(write_sound(dir.file("data/nuv000.nuv"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                            tone(44100, 2, 30.0, 440)));
    char *before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    setenv("SDL12COMPAT_SYNC_TO_VBLANK", "1", 1);  // presents wait for the refresh
    open_music();
    play_music();
    ASSERT_EQ(sound_active_clock(), SOUND_CLOCK_DEVICE) << SDL_GetError();
    ASSERT_TRUE(wait_for([] { return sound_stream_time(music_stream) > 0; })) << "the music did not start";

    // Twenty passes that wait as a present does, then twenty that do not, in turn.
    int32_t last = 0, most_ahead = 0;
    for (int pass = 0; pass < 160; pass++) {
        if (pass / 20 % 2 == 0)
            sleep_ms(16);
        int32_t heard_before = sound_stream_time(music_stream);
        int32_t position = music_position();
        int32_t heard_after = sound_stream_time(music_stream);
        ASSERT_GE(position, last) << "pass " << pass;
        ASSERT_GE(position, heard_before) << "pass " << pass;
        // A frame counts up to 100 ms, and half of one more.
        ASSERT_LE(position, heard_after + 150) << "pass " << pass;
        most_ahead = std::max(most_ahead, position - heard_after);
        last = position;
    }
    EXPECT_GE(most_ahead, 8) << "no lead over the heard position";

    // Presents that do not wait add nothing.
    setenv("SDL12COMPAT_SYNC_TO_VBLANK", "0", 1);
    int32_t heard = sound_stream_time(music_stream), position = music_position();
    EXPECT_LE(position - heard, 1);
    stop_music();
    ASSERT_EQ(chdir(before), 0);
    free(before);
}

// The lead alone, pass by pass, at 60 Hz, on a 60 Hz display that takes 35 ms a present (a
// compositor drawing in software), and at 144 Hz: a present and half a pass while passes present
// once each (the trail) or twice (the rings: the next scene's first present ends a present on),
// half a refresh while they do not present, however long the presents took, and a pass held up
// by the scheduler between quick ones (6 ms here) neither counts as a present nor teaches the frame.
TEST(music_lead, a_present_and_half_a_pass_while_presenting_half_a_refresh_between)
{
    const int64_t quick = 20000, held = 6000000, tolerance = 100000;  // ns
    struct display {
        int64_t refresh, present;
    } displays[] = {{16666667, 16666667}, {16666667, 35000000}, {6944444, 6944444}};
    for (display d : displays) {
        int64_t present = d.present;
        for (int i = 0; i < 120; i++)
            present_lead_after_pass(present, 1);
        EXPECT_NEAR(present_lead_after_pass(present, 1), present + present / 2, tolerance)
            << "presenting, a present of " << present;
        for (int i = 0; i < 40; i++)
            ASSERT_NEAR(present_lead_after_pass(2 * present, 2), 2 * present, tolerance)
                << "presenting twice, pass " << i << ", a present of " << present;
        for (int i = 0; i < 400; i++) {
            int64_t pass = i % 20 == 19 ? held : quick;
            ASSERT_NEAR(present_lead_after_pass(pass, 1), d.refresh / 2, tolerance)
                << "not presenting, pass " << i << ", a present of " << present;
        }
        present_lead_after_pass(present, 1);
        EXPECT_NEAR(present_lead_after_pass(present, 1), present + present / 2, tolerance)
            << "presenting again, a present of " << present;
    }
}
