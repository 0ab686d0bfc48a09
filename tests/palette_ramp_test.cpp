// The palette ramp: what it hands the display library, entry by entry, for the ramps whose
// rounding matters.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "effects/extended_real.h"
#include "effects/palette_ramp.h"
#include "support/sdl_spy.h"

// Ramps between two colours through ramp_palette and checks what a spy recorded: the flags, the
// first index and the colours. The table test compares whole ramps with literal values, while the
// last test covers a range of one entry. The spy keeps its record between calls, so it is reset
// before each ramp.
struct rgb3 {
    int r, g, b;
};

// Both first and last are included, so expected holds last - first + 1 colours.
struct ramp_case {
    const char *name;
    int first, last;
    SDL_Color from, to;
    std::vector<rgb3> expected;
};

static std::vector<rgb3> greys(std::initializer_list<int> values)
{
    std::vector<rgb3> out;
    for (int v : values)
        out.push_back({v, v, v});
    return out;
}

// A step is 255 / 128, just under 2, so entry i is a little below 2i and truncates to 2i - 1: 1,
// 3, 5, up to exactly 255 at entry 128.
static std::vector<rgb3> timeline_ramp(void)
{
    std::vector<rgb3> out = {{0, 0, 0}};
    for (int i = 1; i <= 128; i++)
        out.push_back({2 * i - 1, 2 * i - 1, 2 * i - 1});
    return out;
}

TEST(palette_ramp, hands_over_the_running_values_truncated_with_rounding_carried_over)
{
    const SDL_Color black = {0, 0, 0, 0}, white = {255, 255, 255, 0};
    // Nine steps of 28.33 give 28, 56, 85, but the running sum ends just under 255 and truncates
    // to 254. Going down, the same step gives 226 from 226.67 and still ends on 0.
    const ramp_case cases[] = {
        {"timeline's call", 0, 128, black, white, timeline_ramp()},
        {"up to 254", 0, 9, black, white, greys({0, 28, 56, 85, 113, 141, 170, 198, 226, 254})},
        {"down to 0", 20, 29, white, black, greys({255, 226, 198, 170, 141, 113, 85, 56, 28, 0})},
        {"channels apart", 0, 3, {0, 100, 255, 0}, {255, 0, 0, 0},
         {{0, 100, 255}, {85, 66, 170}, {170, 33, 85}, {255, 0, 0}}},
        {"two entries", 7, 8, {12, 200, 3, 0}, {250, 1, 99, 0}, {{12, 200, 3}, {250, 1, 99}}},
    };
    SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 16, 0xf800, 0x07e0, 0x001f, 0);
    for (const ramp_case &c : cases) {
        SCOPED_TRACE(c.name);
        spy.reset();
        SDL_Color from = c.from, to = c.to;
        ramp_palette(surface, c.first, c.last, &from, &to);
        ASSERT_EQ(spy.palettes.size(), 1u);
        const palette_call &call = spy.palettes[0];
        EXPECT_EQ(call.flags, SDL_PHYSPAL);
        EXPECT_EQ(call.first, c.first);
        ASSERT_EQ(call.colours.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); i++) {
            EXPECT_EQ(call.colours[i].r, c.expected[i].r) << "entry " << i;
            EXPECT_EQ(call.colours[i].g, c.expected[i].g) << "entry " << i;
            EXPECT_EQ(call.colours[i].b, c.expected[i].b) << "entry " << i;
        }
    }
    SDL_FreeSurface(surface);
}

TEST(palette_ramp, single_entry_hands_over_the_callers_own_colour)
{
    SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 16, 0xf800, 0x07e0, 0x001f, 0);
    SDL_Color from = {1, 2, 3, 0}, to = {200, 200, 200, 0};
    spy.reset();
    ramp_palette(surface, 42, 42, &from, &to);
    ASSERT_EQ(spy.palettes.size(), 1u);
    // Compares addresses, not values: a copy of the colour would fail here.
    EXPECT_EQ(spy.palettes[0].passed, &from);
    EXPECT_EQ(spy.palettes[0].first, 42);
    EXPECT_EQ(spy.palettes[0].colours.size(), 1u);
    EXPECT_EQ(spy.palettes[0].flags, SDL_PHYSPAL);
    SDL_FreeSurface(surface);
}

// The software extended reals against the compiler's own long double where that is the x87
// format: steps of every size and sign, ramps run from every start through zero and far past it,
// and sums with an operand so small that it only rounds; every result bit for bit.
TEST(extended_real, rounds_each_result_as_an_x87_long_double)
{
#if LDBL_MANT_DIG != 64
    GTEST_SKIP() << "long double here is not the x87 format to compare with";
#else
    auto value = [](extended_real e) { return (e.negative ? -1 : 1) * ldexpl((long double)e.significand, e.exponent); };
    std::mt19937 random(3);
    for (int k = 0; k < 3000; k++) {
        int32_t d = (int32_t)(random() % 511) - 255, start = (int32_t)(random() % 511) - 255;
        int32_t n = k % 3 == 0 ? (int32_t)(random() >> 1) + 1 : (int32_t)(random() % 2000) + 1;
        if (k % 2)
            n = -n;
        extended_real step = extended_quotient(d, n), v = extended_from_int(start);
        long double exact_step = (long double)d / n, exact = start;
        ASSERT_EQ(value(step), exact_step) << d << " / " << n;
        for (int i = 0; i < 600; i++) {
            v = extended_sum(v, step);
            exact += exact_step;
            ASSERT_EQ(value(v), exact) << start << " + " << i + 1 << " x " << d << " / " << n;
            ASSERT_EQ(extended_truncated(v), (int64_t)exact);
        }
    }
    const extended_real tiny[] = {{false, -200, 1ull << 63}, {true, -130, 0xc000000000000001ull},
                                  {false, -64, 0x8000000000000001ull}, {true, -127, 1ull << 63}};
    for (const extended_real &t : tiny)
        for (int32_t d : {1, -1, 255, -7})
            for (int32_t n : {1, 3, 255}) {
                extended_real step = extended_quotient(d, n);
                ASSERT_EQ(value(extended_sum(step, t)), value(step) + value(t)) << d << " / " << n;
                ASSERT_EQ(value(extended_sum(t, step)), value(t) + value(step)) << d << " / " << n;
            }
#endif
}
