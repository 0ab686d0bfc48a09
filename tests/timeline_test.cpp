// The scene timeline on a clock the test sets: which scene each position chooses, the one-off
// clears, and which action runs in which pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "driver/display.h"
#include "driver/frame_loop.h"
#include "driver/timeline.h"
#include "effects/rings.h"
#include "effects/sine_trail.h"
#include "media/pictures.h"
#include "support/fake_music_position.h"
#include "support/files.h"
#include "support/screen_pixels.h"
#include "support/sdl_spy.h"

static const bitmap_colour grey = {90, 90, 90}, red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255};

class timeline : public ::testing::Test {
protected:
    static temp_dir *show;
    static void SetUpTestSuite()
    {
        prepare_rings();
        init_video();
        show = new temp_dir();
        mkdir(show->file("data").c_str(), 0755);
        write_bitmap(show->file("data/nuv002.nuv"), 800, 600, 24, red);
        write_bitmap(show->file("data/nuv003.nuv"), 800, 600, 8, green);
        write_bitmap(show->file("data/nuv004.nuv"), 800, 600, 24, blue);
        ASSERT_EQ(chdir(show->path.c_str()), 0) << "could not enter the test's show folder";
    }
    static void TearDownTestSuite() { delete show; }
    void SetUp() override
    {
        reset_timeline();
        load_picture("data/nuv002.nuv");
        SDL_FillRect(screen, nullptr, screen_pixel(screen, grey));
        trail_swing = 0;
        trail_rising = true;
        spy.reset();
    }
    // One pass's step at a position.
    static void step_at(int32_t position)
    {
        fake_position = position;
        step_timeline();
    }
    static uint16_t centre(void) { return pixel_at(screen, 400, 300); }
};
temp_dir *timeline::show;

TEST_F(timeline, thresholds_are_strict_and_tested_from_the_top)
{
    struct { int32_t position; scene_id expected; } cases[] = {
        {INT32_MIN, scene_opening}, {-1, scene_opening}, {0, scene_opening}, {6803, scene_opening},
        {6804, scene_first_picture}, {20503, scene_first_picture}, {20504, scene_sine_trail},
        {54866, scene_sine_trail}, {54867, scene_second_picture}, {61739, scene_second_picture},
        {61740, scene_rings}, {89207, scene_rings}, {89208, scene_end_picture},
        {INT32_MAX, scene_end_picture},
    };
    for (const auto &c : cases) {
        reset_timeline();
        step_at(c.position);
        EXPECT_EQ(scene, c.expected) << "at " << c.position;
    }
}

TEST_F(timeline, first_pass_runs_the_empty_opening_action_whatever_the_position)
{
    step_at(30000);  // chooses the trail and clears for it, but draws nothing of it yet
    EXPECT_EQ(scene, scene_sine_trail);
    EXPECT_EQ(trail_swing, 0);
    EXPECT_TRUE(cleared_for_trail);
    EXPECT_EQ(spy.flips, 2);
    EXPECT_EQ(centre(), 0);
    step_at(30016);
    EXPECT_EQ(trail_swing, 1);
    EXPECT_EQ(spy.updates.size(), 1u);
    EXPECT_EQ(spy.flips, 2);
}

TEST_F(timeline, steady_course_shows_each_scene_once_in_the_pass_after_its_choice)
{
    step_at(7000);                      // chooses the first picture
    EXPECT_EQ(centre(), screen_pixel(screen, grey));
    step_at(7016);                      // shows it, with its palette ramp
    EXPECT_EQ(centre(), screen_pixel(screen, red));
    EXPECT_EQ(spy.flips, 1);
    ASSERT_EQ(spy.palettes.size(), 1u);
    EXPECT_EQ(spy.palettes[0].flags, SDL_PHYSPAL);
    EXPECT_EQ(spy.palettes[0].colours.size(), 129u);
    SDL_FillRect(screen, nullptr, screen_pixel(screen, grey));
    step_at(7032);                      // shown once only
    EXPECT_EQ(centre(), screen_pixel(screen, grey));
    EXPECT_EQ(spy.flips, 1);
    step_at(55000);                     // jumps over the trail: no clear for it
    step_at(55016);
    EXPECT_FALSE(cleared_for_trail);
    EXPECT_EQ(trail_swing, 0);
    EXPECT_EQ(centre(), screen_pixel(screen, green));  // the palettized picture, in its colours
    step_at(90000);
    step_at(90016);
    EXPECT_EQ(scene, scene_end_picture);
    EXPECT_EQ(centre(), screen_pixel(screen, blue));
    EXPECT_FALSE(cleared_for_rings);
}

TEST_F(timeline, clears_come_after_the_pass_action_and_before_the_first_effect_frame)
{
    step_at(60000);   // chooses the second picture
    step_at(62000);   // draws it, then clears twice for the rings
    EXPECT_EQ(scene, scene_rings);
    EXPECT_TRUE(cleared_for_rings);
    EXPECT_EQ(spy.flips, 3);
    EXPECT_EQ(centre(), 0);
}

// The present lead counts on the display's count of presents: every present the library is
// given is counted, a trail pass's one and a rings pass's two.
TEST_F(timeline, every_rings_pass_presents_twice_a_trail_pass_once_as_the_display_counts)
{
    step_at(30000);
    step_at(30016);
    spy.reset();
    ASSERT_EQ(scene, scene_sine_trail);
    uint32_t counted = presents_made;
    step_at(30032);
    EXPECT_EQ(spy.updates.size() + (size_t)spy.flips, 1u);
    EXPECT_EQ(presents_made - counted, 1u);
    step_at(62000);
    spy.reset();
    counted = presents_made;
    for (int pass = 1; pass <= 3; pass++) {
        step_at(62000 + 16 * pass);
        EXPECT_EQ(spy.flips, 2 * pass);
        EXPECT_EQ(presents_made - counted, (uint32_t)(2 * pass));
    }
}

TEST_F(timeline, falling_back_repeats_no_clear_and_no_shown_picture)
{
    step_at(30000);   // trail, cleared
    step_at(30016);
    step_at(58000);
    step_at(58016);   // second picture shown
    step_at(62000);   // rings, cleared
    int flips = spy.flips;
    step_at(30000);   // back into the trail's band: the rings' frame of this pass, no clear
    EXPECT_EQ(scene, scene_sine_trail);
    EXPECT_EQ(spy.flips, flips + 2);
    EXPECT_TRUE(cleared_for_trail);
    step_at(30016);   // the trail draws over the rings
    EXPECT_EQ(spy.flips, flips + 2);
    EXPECT_EQ(spy.updates.size(), 3u);  // two earlier trail passes, and this one
    flips = spy.flips;
    step_at(58000);   // back to the second picture, which has been shown
    step_at(58016);
    EXPECT_EQ(spy.flips, flips);
    EXPECT_EQ(scene, scene_second_picture);
}

TEST_F(timeline, position_at_or_below_6803_after_the_start_keeps_the_scene)
{
    step_at(62000);
    for (int32_t position : {6803, 0, -40}) {
        int flips = spy.flips;
        step_at(position);
        EXPECT_EQ(scene, scene_rings);
        EXPECT_EQ(spy.flips, flips + 2);  // the rings go on drawing
    }
}

TEST_F(timeline, quit_pass_still_runs_its_step_and_its_due_clear)
{
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    fake_position = 30000;
    frame_count = 0;
    run_frame_loop();
    EXPECT_EQ(frame_count, 1);
    EXPECT_TRUE(cleared_for_trail);
    EXPECT_EQ(spy.flips, 2);
}
