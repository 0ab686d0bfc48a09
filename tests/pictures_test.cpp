// Pictures: loading by content, drawing at the top-left corner, converting to the 16-bit screen;
// the header check that keeps absurd bitmaps from the loader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/display.h"
#include "media/pictures.h"
#include "platform/bitmap_check.h"
#include "support/files.h"
#include "support/screen_pixels.h"

// Writes bitmaps into a temporary folder, loads them through the picture functions and reads
// single screen pixels back to see what was drawn. Loading fills picture_slot and show_picture
// draws from it, while load_opening_picture also draws at once. The header check is tested
// directly on bytes in memory, and then through load_picture with files that must be refused. Grey
// marks screen pixels that no picture has touched.
static const bitmap_colour grey = {90, 90, 90}, orange = {250, 140, 20}, teal = {10, 200, 160};

// The video mode is set once for the suite, so the screen outlives each test and is painted grey
// before the next. The temporary folder is new for each test.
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
    // Still the opening picture's orange: loading alone must not touch the screen.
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
    // Sixty bytes are far short of the 1,440,000 that 800 x 600 pixels at 24 bits need.
    write_bytes(files.file("truncated.nuv"), bitmap.substr(0, 60));
    for (const char *name : {"missing.nuv", "garbage.nuv", "empty.nuv", "truncated.nuv", ""}) {
        SCOPED_TRACE(name);
        // A good picture goes in first, so the null slot below proves that the failed load emptied
        // it, and a leftover picture would show as teal.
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
    // Pixel (99, 49) is the last one inside a 100 x 50 picture; (100, 0) and (0, 50) are the first
    // ones outside it.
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

// Odd sizes, so every row of every form needs padding.
TEST_F(pictures, every_form_of_bitmap_passes_the_header_check_and_is_drawn)
{
    for (int form = 0; form < bmp_form_count; form++) {
        SCOPED_TRACE(bitmap_form_names[form]);
        // At 37 pixels a 24-bit row takes 111 bytes and is padded to 112, an 8-bit row goes from
        // 37 to 40, and a 1-bit row from 5 to 8.
        std::string bytes = make_bitmap((bitmap_form)form, 37, 13, teal);
        EXPECT_TRUE(bitmap_is_loadable((const uint8_t *)bytes.data(), bytes.size(), (int64_t)bytes.size()));
        write_bytes(files.file("form.nuv"), bytes);
        // The form before left teal in the same place, which would hide a failed draw.
        SDL_FillRect(screen, nullptr, screen_pixel(screen, grey));
        load_picture(files.file("form.nuv").c_str());
        ASSERT_NE(picture_slot, nullptr);
        EXPECT_EQ(picture_slot->w, 37);
        EXPECT_EQ(picture_slot->h, 13);
        show_picture();
        EXPECT_EQ(pixel_at(screen, 0, 0), screen_pixel(screen, teal));
        EXPECT_EQ(pixel_at(screen, 36, 12), screen_pixel(screen, teal));
        EXPECT_EQ(pixel_at(screen, 37, 12), screen_pixel(screen, grey));
    }
}

// A palette's colour count past what the pixels can index (2^bits) stands for 2^bits, whatever
// the platform's loader would make of it: the picture is drawn in its own colours. A count
// below its pixels' indices still refuses it.
TEST_F(pictures, colour_count_past_the_pixels_reach_is_drawn_as_the_whole_palette)
{
    struct { const char *name; bitmap_form form; uint32_t colours; bool drawn; } cases[] = {
        {"4-bit claiming 300 colours", bmp_4bit, 300, true},
        {"8-bit claiming 2^28 colours", bmp_8bit, 1u << 28, true},
        {"1-bit claiming 2^32 - 1 colours", bmp_1bit, UINT32_MAX, true},
        {"1-bit claiming 257 colours", bmp_1bit, 257, true},
        {"RLE8 claiming 300 colours", bmp_rle8, 300, true},
        {"4-bit claiming 17 colours", bmp_4bit, 17, true},
        {"8-bit claiming 256 colours", bmp_8bit, 256, true},
        {"8-bit claiming 1 colour, its pixels index 1", bmp_8bit, 1, false},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        std::string bytes = with_colour_count(make_bitmap(t.form, 37, 13, teal), t.colours);
        EXPECT_TRUE(bitmap_is_loadable((const uint8_t *)bytes.data(), bytes.size(), (int64_t)bytes.size()));
        write_bytes(files.file("colours.nuv"), bytes);
        SDL_FillRect(screen, nullptr, screen_pixel(screen, grey));
        load_picture(files.file("colours.nuv").c_str());
        ASSERT_EQ(picture_slot != nullptr, t.drawn);
        show_picture();
        EXPECT_EQ(pixel_at(screen, 0, 0), screen_pixel(screen, t.drawn ? teal : grey));
        EXPECT_EQ(pixel_at(screen, 36, 12), screen_pixel(screen, t.drawn ? teal : grey));
    }
}

// Most rows keep a small file's bytes and change only the size in its header, so the claimed size
// and the data disagree. Two things decide: whether the size is within bounds, and whether the
// file is long enough for its pixels.
TEST(bitmap_check, refuses_absurd_sizes_and_pixels_the_file_cannot_hold)
{
    const bitmap_colour c = teal;
    std::string small24 = make_bitmap(bmp_24bit, 16, 16, c), rle8 = make_bitmap(bmp_rle8, 16, 16, c);
    std::string screenful = make_bitmap(bmp_24bit, 800, 600, c);
    std::string far_pixels = small24;
    // Bytes 10 to 13 hold the pixel offset, low byte first, so this makes it 0x7f7f7f, over 8
    // million, in a file of under a thousand bytes.
    far_pixels[10] = far_pixels[11] = far_pixels[12] = '\x7f';  // pixel offset past the file's end
    // Twenty bytes end inside the width field, which starts at byte 18.
    std::string too_short = small24.substr(0, 20);
    std::string not_bitmap = small24;
    not_bitmap[1] = 'A';
    // The run-length bound is 16384 x 8192 = 2^27 pixels, and one more row is refused.
    // Uncompressed data must be there in full: 2000 x 2000 at 24 bits needs 12,000,000 bytes. Only
    // the last row's padding may be missing: a row of 3 pixels is 9 bytes padded to 12, so 54 + 12
    // + 9 is enough, while an 800-pixel row has no padding to lose. A negative height means
    // top-down rows, and -2^31 has no positive counterpart in 32 bits.
    struct { const char *name; std::string bytes; bool loadable; } cases[] = {
        {"24-bit 30000 x 30000 in a small file", with_header_size(small24, 30000, 30000), false},
        {"32-bit 30000 x 30000", with_header_size(make_bitmap(bmp_32bit_bitfields, 4, 4, c), 30000, 30000), false},
        {"v5 20000 x 20000", with_header_size(make_bitmap(bmp_v5_32bit, 4, 4, c), 20000, 20000), false},
        {"8-bit 40000 x 40000", with_header_size(make_bitmap(bmp_8bit, 4, 4, c), 40000, 40000), false},
        {"1-bit 60000 x 60000", with_header_size(make_bitmap(bmp_1bit, 4, 4, c), 60000, 60000), false},
        {"OS/2 65535 x 65535", with_header_size(make_bitmap(bmp_os2_24bit, 4, 4, c), 65535, 65535), false},
        {"top-down 30000 x 30000", with_header_size(small24, 30000, -30000), false},
        {"height -2^31", with_header_size(small24, 16, INT32_MIN), false},
        {"negative width", with_header_size(small24, -16, 16), false},
        {"RLE8 20000 x 20000", with_header_size(rle8, 20000, 20000), false},
        {"24-bit 2000 x 2000 in a small file", with_header_size(small24, 2000, 2000), false},
        {"last row one byte short", screenful.substr(0, screenful.size() - 1), false},
        {"pixels past the end", far_pixels, false},
        {"header cut short", too_short, false},
        {"not a bitmap", not_bitmap, false},
        // Run-length data may stop early with an end mark: any size within the bound can fit.
        {"RLE8 4000 x 4000 from 16 rows", with_header_size(rle8, 4000, 4000), true},
        {"RLE8 16384 x 8192 at the bound", with_header_size(rle8, 16384, 8192), true},
        {"RLE8 16384 x 8193 past the bound", with_header_size(rle8, 16384, 8193), false},
        {"24-bit 800 x 600", screenful, true},
        {"last row without its padding", make_bitmap(bmp_24bit, 3, 2, c).substr(0, 54 + 12 + 9), true},
        {"0 x 0", with_header_size(small24, 0, 0), true},
    };
    for (const auto &t : cases)
        EXPECT_EQ(bitmap_is_loadable((const uint8_t *)t.bytes.data(), t.bytes.size(), (int64_t)t.bytes.size()),
                  t.loadable) << t.name;
}

TEST_F(pictures, refused_bitmap_fifo_or_device_is_like_a_missing_picture)
{
    ASSERT_TRUE(write_bitmap(files.file("first.nuv"), 800, 600, 24, teal));
    std::string huge = with_header_size(make_bitmap(bmp_24bit, 64, 64, teal), 30000, 30000);
    write_bytes(files.file("huge.nuv"), huge);
    ASSERT_EQ(mkfifo(files.file("fifo.nuv").c_str(), 0644), 0);
    // Reading /dev/zero never reaches an end, so a loader that read the whole file first would not
    // return.
    ASSERT_EQ(symlink("/dev/zero", files.file("device.nuv").c_str()), 0);
    for (const char *name : {"huge.nuv", "fifo.nuv", "device.nuv"}) {
        SCOPED_TRACE(name);
        load_picture(files.file("first.nuv").c_str());
        load_picture(files.file(name).c_str());  // a FIFO with no writer: would wait for ever
        EXPECT_EQ(picture_slot, nullptr);
        show_picture();
        EXPECT_EQ(pixel_at(screen, 400, 300), screen_pixel(screen, grey));
    }
    // Links are followed and judged by their target: the one to a device is refused above, this
    // one loads.
    ASSERT_EQ(symlink(files.file("first.nuv").c_str(), files.file("link.nuv").c_str()), 0);
    load_picture(files.file("link.nuv").c_str());
    EXPECT_NE(picture_slot, nullptr) << "a link to a bitmap is a bitmap";
}
