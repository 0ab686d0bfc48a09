// The sine trail: the rows it draws call by call, its swing counter, and the fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/sine_trail.h"
#include "effects/trail_fade.h"
#include "show_state.h"
#include "support/screen_pixels.h"
#include "support/sdl_spy.h"

class sine_trail : public ::testing::Test {
protected:
    SDL_Surface *surface = nullptr;
    void SetUp() override
    {
        trail_swing = 0;
        trail_rising = true;
        trail_amplitude = 0;
        trail_phase = 0;
        surface = SDL_CreateRGBSurface(SDL_SWSURFACE, screen_width, screen_height, screen_bits, 0xf800, 0x07e0, 0x001f, 0);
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

// Every 16-bit value, from every start within a 64-byte line and with ragged ends, so the single
// elements before and after each vector body are checked as well as the body.
TEST(trail_fade, every_path_lowers_every_value_as_the_portable_one_from_any_start)
{
    std::vector<uint16_t> values(65536 + 64);
    for (size_t i = 0; i < values.size(); i++)
        values[i] = (uint16_t)(i * 40503u);  // odd, so the first 65536 hold every value once
    for (const auto &[name, path] : fade_pixels_options()) {
        if (path == fade_pixels_portable)
            continue;
        for (size_t start = 0; start < 32; start++) {
            for (size_t count : {(size_t)0, (size_t)1, (size_t)31, (size_t)33, (size_t)65536 + 31 - start}) {
                std::vector<uint16_t> wide = values, portable = values;
                path(wide.data() + start, count);
                fade_pixels_portable(portable.data() + start, count);
                auto differ = std::mismatch(wide.begin(), wide.end(), portable.begin());
                ASSERT_TRUE(differ.first == wide.end())
                    << name << ", start " << start << ", count " << count << ": element "
                    << differ.first - wide.begin() << " is " << *differ.first << ", not " << *differ.second;
            }
        }
    }
}

// The show's fade against the portable one over 20,000 calls (the swing turns five times), on a
// screen 203 pixels wide whose memory starts off a 64-byte boundary, full of all kinds of values.
TEST_F(sine_trail, pixels_stay_the_same_as_the_portable_fades_over_20000_calls)
{
    trail_fade_path widest = fade_pixels_options().front().fade;
    if (widest == fade_pixels_portable)
        GTEST_SKIP() << "this CPU has no wider vectors";
    const int width = 203, calls = 20000;
    std::vector<std::vector<uint16_t>> screens;
    std::vector<int32_t> last_rows;
    for (trail_fade_path path : {widest, fade_pixels_portable}) {
        trail_swing = 0;
        trail_rising = true;
        trail_amplitude = 0;
        trail_phase = 0;
        std::vector<uint16_t> memory((size_t)width * 600 + 1);
        for (size_t i = 0; i < memory.size(); i++)
            memory[i] = (uint16_t)(i * 2654435761u >> 7);
        SDL_Surface *odd = SDL_CreateRGBSurfaceFrom(memory.data() + 1, width, 600, 16, width * 2, 0xf800,
                                                    0x07e0, 0x001f, 0);
        fade_pixels = path;
        for (int i = 0; i < calls; i++)
            draw_sine_trail(odd);
        SDL_FreeSurface(odd);
        screens.push_back(memory);
        last_rows.push_back(trail_row);
    }
    fade_pixels = widest;
    EXPECT_EQ(last_rows[0], last_rows[1]);
    for (size_t i = 0; i < screens[0].size(); i++)
        ASSERT_EQ(screens[0][i], screens[1][i]) << "element " << i;
}
