// The palette ramp: what it hands the display library, entry by entry, for the ramps whose
// rounding matters.
#include <gtest/gtest.h>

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
