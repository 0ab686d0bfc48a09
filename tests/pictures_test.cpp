// Pictures: loading by content, drawing at the top-left corner, converting to the 16-bit screen.
#include <gtest/gtest.h>

#include "driver/display.h"
#include "media/pictures.h"
#include "support.h"

static const SDL_Color grey = {90, 90, 90, 0}, orange = {250, 140, 20, 0}, teal = {10, 200, 160, 0};

class pictures : public ::testing::Test {
protected:
    temp_dir files;
    static void SetUpTestSuite() { init_video(); }
    void SetUp() override { SDL_FillRect(screen, nullptr, screen_pixel(screen, grey)); }
};

TEST_F(pictures, opening_picture_is_drawn_at_once_and_first_picture_only_loaded)
{
    ASSERT_TRUE(write_bitmap(files.file("open.nuv"), 800, 600, 24, orange));
    ASSERT_TRUE(write_bitmap(files.file("first.nuv"), 800, 600, 24, teal));
    load_opening_picture(files.file("open.nuv").c_str());
    EXPECT_EQ(pixel_at(screen, 799, 599), screen_pixel(screen, orange));
    load_picture(files.file("first.nuv").c_str());
    ASSERT_NE(picture_slot, nullptr);
    EXPECT_EQ(pixel_at(screen, 0, 0), screen_pixel(screen, orange));
    show_picture();
    EXPECT_EQ(pixel_at(screen, 0, 0), screen_pixel(screen, teal));
}

TEST_F(pictures, failed_load_empties_the_slot_and_leaves_the_screen)
{
    ASSERT_TRUE(write_bitmap(files.file("first.nuv"), 800, 600, 24, teal));
    write_bytes(files.file("garbage.nuv"), std::string(3000, '\x5a'));
    write_bytes(files.file("empty.nuv"), "");
    std::string bitmap = read_bytes(files.file("first.nuv"));
    write_bytes(files.file("truncated.nuv"), bitmap.substr(0, 60));
    for (const char *name : {"missing.nuv", "garbage.nuv", "empty.nuv", "truncated.nuv", ""}) {
        SCOPED_TRACE(name);
        load_picture(files.file("first.nuv").c_str());
        load_picture(files.file(name).c_str());
        EXPECT_EQ(picture_slot, nullptr);
        show_picture();
        EXPECT_EQ(pixel_at(screen, 400, 300), screen_pixel(screen, grey));
    }
    load_opening_picture(files.file("missing.nuv").c_str());
    EXPECT_EQ(opening_picture, nullptr);
    EXPECT_EQ(pixel_at(screen, 0, 0), screen_pixel(screen, grey));
}

TEST_F(pictures, smaller_picture_covers_only_its_own_area_and_larger_is_cut)
{
    ASSERT_TRUE(write_bitmap(files.file("small.nuv"), 100, 50, 24, orange));
    load_picture(files.file("small.nuv").c_str());
    show_picture();
    EXPECT_EQ(pixel_at(screen, 99, 49), screen_pixel(screen, orange));
    EXPECT_EQ(pixel_at(screen, 100, 0), screen_pixel(screen, grey));
    EXPECT_EQ(pixel_at(screen, 0, 50), screen_pixel(screen, grey));
    ASSERT_TRUE(write_bitmap(files.file("large.nuv"), 900, 700, 24, teal));
    load_picture(files.file("large.nuv").c_str());
    show_picture();
    EXPECT_EQ(pixel_at(screen, 799, 599), screen_pixel(screen, teal));
}

TEST_F(pictures, palettized_bitmap_is_drawn_in_its_own_colours)
{
    ASSERT_TRUE(write_bitmap(files.file("eight.nuv"), 800, 600, 8, teal));
    load_picture(files.file("eight.nuv").c_str());
    ASSERT_NE(picture_slot, nullptr);
    EXPECT_EQ(picture_slot->format->BitsPerPixel, 8);  // kept as loaded, converted in the blit
    show_picture();
    EXPECT_EQ(pixel_at(screen, 400, 300), screen_pixel(screen, teal));
}
