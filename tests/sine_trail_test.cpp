// The sine trail: the rows it draws call by call, its swing counter, and the fade.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/sine_trail.h"
#include "sdl_spy.h"
#include "support.h"

class sine_trail : public ::testing::Test {
protected:
    SDL_Surface *surface = nullptr;
    void SetUp() override
    {
        trail_swing = 0;
        trail_rising = true;
        trail_amplitude = 0;
        trail_phase = 0;
        surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 800, 600, 16, 0xf800, 0x07e0, 0x001f, 0);
        ASSERT_EQ(surface->pitch, 1600);
        spy.reset();
    }
    void TearDown() override { SDL_FreeSurface(surface); }
    void calls(int n)
    {
        for (int i = 0; i < n; i++)
            draw_sine_trail(surface);
    }
    // The row drawn in the last call: a fresh pixel ends its call at 408.
    int drawn_row(int column)
    {
        int found = -1;
        for (int y = 0; y < 600; y++)
            if (pixel_at(surface, column, y) == 408) {
                EXPECT_EQ(found, -1) << "two rows in column " << column;
                found = y;
            }
        return found;
    }
};

TEST_F(sine_trail, first_call_steps_to_1_and_draws_just_below_row_300)
{
    calls(1);
    EXPECT_EQ(trail_swing, 1);
    EXPECT_TRUE(trail_rising);
    EXPECT_FLOAT_EQ(trail_amplitude, (float)sin(0.01));
    EXPECT_EQ(trail_phase, 800.0f);
    EXPECT_EQ(drawn_row(0), 301);
    EXPECT_EQ(drawn_row(523), 301);
    EXPECT_EQ(drawn_row(174), 302);
    ASSERT_EQ(spy.updates.size(), 1u);
    EXPECT_EQ(spy.updates[0].w, 800);
    EXPECT_EQ(spy.updates[0].h, 600);
    EXPECT_EQ(spy.flips, 0);
}

TEST_F(sine_trail, the_swing_turns_at_4000_and_at_0_and_the_rows_follow_the_amplitude)
{
    calls(157);
    EXPECT_EQ(drawn_row(173), 529);
    EXPECT_EQ(drawn_row(523), 430);
    calls(471 - 157);
    EXPECT_EQ(trail_swing, 471);
    EXPECT_EQ(drawn_row(174), 70);
    EXPECT_EQ(drawn_row(523), 170);
    calls(4000 - 471);
    EXPECT_EQ(trail_swing, 4000);
    EXPECT_FALSE(trail_rising);
    calls(1);
    EXPECT_EQ(trail_swing, 3999);
    calls(8000 - 4001);
    EXPECT_EQ(trail_swing, 0);
    EXPECT_TRUE(trail_rising);
    EXPECT_EQ(trail_amplitude, 0.0f);
    for (int column = 0; column < 800; column++)
        ASSERT_EQ(drawn_row(column), 300) << column;
    calls(1);
    EXPECT_EQ(trail_swing, 1);
    // A pixel once drawn never fades below 1: rows never drawn are still 0.
    for (int y = 0; y < 600; y++) {
        if (y >= 70 && y <= 529)
            continue;
        for (int x = 0; x < 800; x++)
            ASSERT_EQ(pixel_at(surface, x, y), 0) << x << "," << y;
    }
}

TEST_F(sine_trail, fade_keeps_0_and_1_and_lowers_everything_else_by_one)
{
    const uint16_t before[] = {0, 1, 2, 3, 409, 65535};
    const uint16_t after[] = {0, 1, 1, 2, 408, 65534};
    uint16_t *row0 = (uint16_t *)surface->pixels;
    uint16_t *last = row0 + 800 * 600 - 6;
    for (int i = 0; i < 6; i++)
        row0[i] = last[i] = before[i];
    calls(1);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(row0[i], after[i]);
        EXPECT_EQ(last[i], after[i]);
    }
}

TEST_F(sine_trail, pixel_drawn_in_two_calls_running_ends_the_second_at_408_too)
{
    trail_swing = 3999;  // calls at 4000 and 3999: nearly the same amplitude
    calls(1);
    std::vector<int> rows(800);
    for (int c = 0; c < 800; c++)
        rows[c] = drawn_row(c);
    calls(1);
    int again = 0;
    for (int c = 0; c < 800; c++) {
        int row = drawn_row(c);
        ASSERT_NE(row, -1) << "column " << c;
        again += row == rows[c];
    }
    EXPECT_GT(again, 0);
}

TEST_F(sine_trail, wider_pitch_widens_the_wave_the_fade_and_the_update)
{
    std::vector<uint16_t> pixels(850 * 600, 5);
    SDL_Surface *wide = SDL_CreateRGBSurfaceFrom(pixels.data(), 800, 600, 16, 1700, 0xf800, 0x07e0, 0x001f, 0);
    draw_sine_trail(wide);
    ASSERT_EQ(spy.updates.size(), 1u);
    EXPECT_EQ(spy.updates[0].w, 850);
    EXPECT_EQ(pixels[849], 4);  // past the 800th pixel, faded too
    int drawn = 0;              // and drawn there
    for (int y = 0; y < 600; y++)
        drawn += pixels[(size_t)y * 850 + 849] == 408;
    EXPECT_EQ(drawn, 1);
    SDL_FreeSurface(wide);
}
