// The interference rings: the map's values, the frame's colour table and windows, and the
// bounds of what a frame reads and writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver/display.h"
#include "driver/frame_loop.h"
#include "effects/rings.h"
#include "support/sdl_spy.h"

// Checks the ring map against its formula and against fixed values, then checks the frames
// composed from it. The map and the random rates are prepared once for the whole suite and shared
// by its tests, so a test that composes from other map contents uses a buffer of its own. Frame
// tests set the global frame count themselves before drawing, then read the result from the SDL
// spy, the screen or the palette, and so do not depend on test order.
class rings : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Seeded before prepare_rings, so that rand() gives the same sequence in every run.
        srand(1);
        prepare_rings();
        init_video();
    }
    static uint8_t cell(int row, int column) { return ring_map[(size_t)row * ring_map_width + column]; }
};

TEST_F(rings, map_holds_the_sample_cells_and_only_values_0_to_6)
{
    // The rings centre on row 1600, column 1600, so column 1600 runs straight towards the centre:
    // row 1199 is 401 cells from it, row 0 is 1600.
    struct { int row, column, value; } samples[] = {
        {0, 1600, 1}, {600, 1600, 3}, {1199, 1600, 5}, {0, 0, 6}, {1199, 0, 0}};
    for (const auto &s : samples) {
        EXPECT_EQ(cell(s.row, s.column), s.value) << s.row << "," << s.column;
        EXPECT_EQ(ring_cell(s.row, s.column), s.value);
    }
    long count[7] = {};
    for (size_t i = 0; i < ring_map_bytes; i++) {
        // Has to stop the test, not just record a failure: a value above 6 would index past the
        // end of count.
        ASSERT_LE(ring_map[i], 6) << i;
        count[ring_map[i]]++;
    }
    const double percent[7] = {27.0, 13.0, 10.9, 10.0, 10.1, 11.6, 17.4};
    for (int v = 0; v < 7; v++)
        EXPECT_NEAR(100.0 * count[v] / (double)ring_map_bytes, percent[v], 0.05) << "value " << v;
}

TEST_F(rings, rates_are_drawn_in_their_ranges)
{
    for (double rate : colour_rates) {
        // Undoes the division: a rate must be a whole number from 1 to 1000 over 1300000, give or
        // take floating-point rounding.
        double n = rate * 1300000;
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 1000);
        EXPECT_NEAR(n, std::round(n), 1e-6);
    }
    for (double rate : window_rates) {
        EXPECT_GE(rate, 0.0002);
        EXPECT_LE(rate, 0.2);
        // Window rates are whole multiples of 1/5000, from 1/5000 = 0.0002 to 1000/5000 = 0.2.
        EXPECT_NEAR(rate * 5000, std::round(rate * 5000), 1e-9);
    }
}

TEST_F(rings, frame_0_stacks_three_windows_at_800_300_under_a_grey_table)
{
    frame_count = 0;
    spy.reset();
    draw_rings_frame();
    EXPECT_EQ(spy.flips, 1);
    ASSERT_EQ(spy.palettes.size(), 1u);
    const palette_call &table = spy.palettes[0];
    EXPECT_EQ(table.first, 0);
    // Three stacked cells of at most 6 add up to at most 18, so every sum has an entry among the
    // 20.
    ASSERT_EQ(table.colours.size(), 20u);
    const int greys[5] = {127, 201, 6, 247, 52};
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(table.colours[i].r, table.colours[i].g) << i;
        EXPECT_EQ(table.colours[i].g, table.colours[i].b) << i;
        if (i < 5) {
            EXPECT_EQ(table.colours[i].r, greys[i]) << i;
        }
    }
    const uint8_t *pixels = (const uint8_t *)screen->pixels;
    // The three windows coincide here, so each byte is three times one cell; the last one, s 599
    // and b 1599, reads row 899, column 2399.
    for (int s = 0; s < 600; s++)
        for (int b = 0; b < 1600; b++)
            ASSERT_EQ(pixels[(size_t)s * screen->pitch + b], 3 * cell(300 + s, 800 + b)) << s << "," << b;
}

TEST_F(rings, colour_bytes_stay_below_255_as_the_frames_go_on)
{
    // Sets the count directly to reach both ends of its 32-bit range, negative counts included.
    for (int32_t frame : {1, 977, 123456, INT32_MAX, INT32_MIN}) {
        frame_count = frame;
        draw_rings_frame();
        for (const SDL_Color &c : ring_palette) {
            EXPECT_LE(c.r, 254);
            EXPECT_LE(c.g, 254);
            EXPECT_LE(c.b, 254);
        }
    }
}

// A map of exactly its size, so a read past either end is caught by the sanitizer.
TEST_F(rings, positions_0_and_1_reach_the_maps_first_and_last_bytes_and_no_further)
{
    uint8_t *map = (uint8_t *)malloc(ring_map_bytes);
    memset(map, 0, ring_map_bytes);
    map[0] = 1;
    map[ring_map_bytes - 1] = 2;
    // Rows are 1700 bytes apart but only 1600 are drawn; the 0xAB filler shows any write into the
    // 100 bytes between.
    std::vector<uint8_t> pixels(1700 * 600, 0xAB);
    SDL_Surface *wide = SDL_CreateRGBSurfaceFrom(pixels.data(), 800, 600, 16, 1700, 0xf800, 0x07e0, 0x001f, 0);
    compose_rings(wide, 0, 0, 0, 0, 0, 0, map);
    // All three windows start on the map's first byte: 1 + 1 + 1.
    EXPECT_EQ(pixels[0], 3);
    compose_rings(wide, 1, 1, 1, 1, 1, 1, map);
    EXPECT_EQ(pixels[599 * 1700 + 1599], 6);
    // Windows at the start, the end and the middle: only the first meets the 1 at the top left,
    // and only the second meets the 2 at the bottom right.
    compose_rings(wide, 0, 0, 1, 1, 0.5, 0.5, map);
    EXPECT_EQ(pixels[0], 1);
    EXPECT_EQ(pixels[599 * 1700 + 1599], 2);
    for (int s = 0; s < 600; s++)
        for (int b = 1600; b < 1700; b++)
            ASSERT_EQ(pixels[(size_t)s * 1700 + b], 0xAB) << s << "," << b;
    SDL_FreeSurface(wide);
    free(map);
}

// The map is filled by runs between the squared distances where the value changes: built so, over
// memory that starts with a value no cell holds (so a byte left unwritten shows), it equals the
// formula evaluated for every cell, and so does the map start-up built.
TEST_F(rings, map_built_by_runs_equals_the_formula_cell_by_cell)
{
    std::vector<uint8_t> by_runs(ring_map_bytes, 0xEE), by_cells(ring_map_bytes, 0x11);
    build_ring_map(by_runs.data());
    build_ring_map_cell_by_cell(by_cells.data());
    for (size_t i = 0; i < ring_map_bytes; i++)
        ASSERT_EQ(by_runs[i], by_cells[i]) << "row " << i / ring_map_width << ", column " << i % ring_map_width;
    EXPECT_EQ(memcmp(by_runs.data(), ring_map, ring_map_bytes), 0);
}
