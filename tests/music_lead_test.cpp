// The present lead: the position the timeline chooses by runs ahead of the music heard from the
// device by what the next present adds, never more than a held-up frame and a half, and never
// back when the passes stop presenting or the music's clock hands over to another.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "driver/display.h"
#include "driver/frame_loop.h"
#include "driver/present_lead.h"
#include "media/music.h"
#include "sound/sound.h"
#include "support/files.h"
#include "support/sounds.h"
#include "support/waiting.h"

// Thirty seconds of tone as the show's music, playing on SDL's dummy output (the device clock).
class music_lead : public ::testing::Test {
protected:
    static temp_dir *show;
    static void SetUpTestSuite()
    {
        show = new temp_dir();
        mkdir(show->file("data").c_str(), 0755);
        ASSERT_TRUE(write_sound(show->file("data/nuv000.nuv"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                tone(44100, 2, 30.0, 440)));
        ASSERT_EQ(chdir(show->path.c_str()), 0);
        open_music();
        play_music();
    }
    static void TearDownTestSuite()
    {
        stop_music();
        delete show;
    }
    void SetUp() override
    {
        ASSERT_TRUE(wait_for([] { return sound_active_clock() == SOUND_CLOCK_DEVICE; }))
            << "the music is not on the device clock: " << SDL_GetError();
        ASSERT_TRUE(wait_for([] { return music_position() > 0; })) << "the music did not start";
        presents_follow_refresh = true;
        reset_present_lead(pass_clock_ns());
    }
    // One pass as the frame loop makes it, waiting as a present does when `presenting`; answers
    // the position the timeline would choose by.
    static int32_t pass(bool presenting)
    {
        if (presenting)
            sleep_ms(16);
        present_lead_pass_ended(pass_clock_ns(), 1);
        return position_at_next_present(music_position());
    }
};
temp_dir *music_lead::show;

TEST_F(music_lead, leads_the_heard_position_by_a_frame_and_a_half_at_most_and_never_runs_back)
{
    // Twenty passes that wait as a present does, then twenty that do not, in turn.
    int32_t last = 0, most_ahead = 0;
    for (int n = 0; n < 160; n++) {
        int32_t heard_before = music_position();
        int32_t position = pass(n / 20 % 2 == 0);
        int32_t heard_after = music_position();
        ASSERT_GE(position, last) << "pass " << n;
        ASSERT_GE(position, heard_before) << "pass " << n;
        // A frame counts up to 100 ms, and half of one more.
        ASSERT_LE(position, heard_after + 150) << "pass " << n;
        most_ahead = std::max(most_ahead, position - heard_after);
        last = position;
    }
    EXPECT_GE(most_ahead, 8) << "no lead over the heard position";

    // Presents that do not wait add nothing.
    presents_follow_refresh = false;
    int32_t position = pass(true);
    EXPECT_LE(position, music_position());
}

// The lead alone, pass by pass, at 60 Hz, on a 60 Hz display that takes 35 ms a present (a
// compositor drawing in software), and at 144 Hz: a present and half a pass while passes present
// once each (the trail) or twice (the rings: the next scene's first present ends a present on),
// half a refresh while they do not present, however long the presents took, and a pass held up
// by the scheduler between quick ones (6 ms here) neither counts as a present nor teaches the frame.
TEST(present_lead, a_present_and_half_a_pass_while_presenting_half_a_refresh_between)
{
    const int64_t quick = 20000, held = 6000000, tolerance = 100000;  // ns
    struct display {
        int64_t refresh, present;
    } displays[] = {{16666667, 16666667}, {16666667, 35000000}, {6944444, 6944444}};
    for (display d : displays) {
        present_lead lead = present_lead_start();
        int64_t present = d.present;
        for (int i = 0; i < 120; i++)
            lead = present_lead_after_pass(lead, present, 1);
        lead = present_lead_after_pass(lead, present, 1);
        EXPECT_NEAR(lead.lead_ns, present + present / 2, tolerance) << "presenting, a present of " << present;
        for (int i = 0; i < 40; i++) {
            lead = present_lead_after_pass(lead, 2 * present, 2);
            ASSERT_NEAR(lead.lead_ns, 2 * present, tolerance)
                << "presenting twice, pass " << i << ", a present of " << present;
        }
        for (int i = 0; i < 400; i++) {
            lead = present_lead_after_pass(lead, i % 20 == 19 ? held : quick, 1);
            ASSERT_NEAR(lead.lead_ns, d.refresh / 2, tolerance)
                << "not presenting, pass " << i << ", a present of " << present;
        }
        lead = present_lead_after_pass(present_lead_after_pass(lead, present, 1), present, 1);
        EXPECT_NEAR(lead.lead_ns, present + present / 2, tolerance) << "presenting again, a present of " << present;
    }
}

// The position chosen by: led on the device, held at the highest so far when a clock without the
// lead takes over (the silent clock takes the music up where it was heard), and no lead and no
// floor before the music plays. The sound-server tests watch it through real hand-overs.
TEST(present_lead, position_holds_the_lead_it_gave_until_the_music_catches_up)
{
    struct { int32_t heard; int64_t lead_ns; bool led; int32_t floor, expected; } cases[] = {
        {1000, 25000000, true, 0, 1025},        // on the device: ms of the lead, truncated
        {1000, 25999999, true, 0, 1025},
        {1005, 25000000, false, 1025, 1025},    // handed over: holds
        {1030, 25000000, false, 1025, 1030},    // caught up
        {1010, 25000000, true, 1040, 1040},     // the lead shrank: holds
        {0, 25000000, true, 1025, 0},           // no music heard
        {INT32_MAX - 10, 25000000, true, 0, INT32_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(position_after_lead(c.heard, c.lead_ns, c.led, c.floor), c.expected)
            << "heard " << c.heard << ", lead " << c.lead_ns << " ns, led " << c.led << ", floor " << c.floor;
}
