// The web build's bitmap reader held against the native display library: every kind of bitmap
// file, run-length ones included, loaded and blitted onto the 5-6-5 screen by sdl12-compat, must
// give the same pixels as the web reader's conversion; what the native loader, or the native
// show's bitmap check before it, refuses, the web reader refuses too.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/bitmap_check.h"
#include "platform/bitmap_file.h"
#include "platform/web/web_bitmap.h"
#include "support/files.h"
#include "support/screen_pixels.h"

namespace {

struct bitmap_case {
    const char *name;
    int bits;
    uint32_t compression;
    uint32_t header_size;
    uint32_t masks[4];
    int palette_entries;  // stored; 0 for none
    bool top_down;
    int alpha;            // 32 bits: -1 random alpha bytes, else every alpha byte this value
};

const bitmap_case cases[] = {
    {"palette_8", 8, 0, 40, {}, 256, false, 0},
    {"palette_8_top_down", 8, 0, 40, {}, 256, true, 0},
    {"palette_4", 4, 0, 40, {}, 16, false, 0},
    {"palette_1", 1, 0, 40, {}, 2, false, 0},
    {"rgb_24", 24, 0, 40, {}, 0, false, 0},
    {"rgb_24_top_down", 24, 0, 40, {}, 0, true, 0},
    {"rgb_16_555", 16, 0, 40, {}, 0, false, 0},
    {"masks_16_565", 16, 3, 40, {0xf800, 0x07e0, 0x001f, 0}, 0, false, 0},
    {"rgb_32_alpha_zero", 32, 0, 40, {}, 0, false, 0},
    {"rgb_32_opaque", 32, 0, 40, {}, 0, false, 255},
    {"rgb_32_alpha", 32, 0, 40, {}, 0, false, -1},
    {"masks_32_v4_alpha", 32, 3, 108, {0xff0000, 0x00ff00, 0x0000ff, 0xff000000}, 0, false, -1},
    // Less common forms, which the native loader takes all the same.
    {"palette_2", 2, 0, 40, {}, 4, false, 0},
    {"masks_16_4444", 16, 3, 56, {0x0f00, 0x00f0, 0x000f, 0xf000}, 0, false, 0},
    {"masks_16_5551", 16, 3, 56, {0x7c00, 0x03e0, 0x001f, 0x8000}, 0, false, 0},
    {"masks_16_5551_v4", 16, 3, 108, {0x7c00, 0x03e0, 0x001f, 0x8000}, 0, false, 0},
    {"masks_32_10_10_10_2", 32, 3, 56, {0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000}, 0, false, -1},
    {"masks_32_10_10_10_2_opaque", 32, 3, 108, {0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000}, 0, false, 255},
    {"masks_32_xbgr", 32, 3, 40, {0x000000ff, 0x0000ff00, 0x00ff0000, 0}, 0, false, 0},
    {"masks_32_abgr", 32, 3, 108, {0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000}, 0, false, -1},
    {"alpha_masks_40", 32, 6, 40, {0xff0000, 0x00ff00, 0x0000ff, 0xff000000}, 0, false, -1},
    {"alpha_masks_40_xbgr", 32, 6, 40, {0x0000ff, 0x00ff00, 0xff0000, 0}, 0, false, 0},
    {"os2_64_1bit_masks", 1, 3, 64, {0xff0000, 0x00ff00, 0x0000ff, 0}, 2, false, 0},
    {"os2_64_16bit_masks", 16, 3, 64, {0x0f00, 0x00f0, 0x000f, 0xf000}, 0, false, 0},
    {"masks_32_v4_alpha_zero", 32, 3, 108, {0xff0000, 0x00ff00, 0x0000ff, 0xff000000}, 0, false, 0},
    {"masks_32_rgba", 32, 3, 56, {0xff000000, 0xff0000, 0xff00, 0xff}, 0, false, 0},
    {"masks_16_bgr565", 16, 3, 40, {0x001f, 0x07e0, 0xf800, 0}, 0, false, 0},
    {"masks_16_bgr555", 16, 3, 40, {0x001f, 0x03e0, 0x7c00, 0}, 0, false, 0},
    {"masks_16_abgr1555", 16, 3, 56, {0x001f, 0x03e0, 0x7c00, 0x8000}, 0, false, 0},
    {"masks_24_bgr", 24, 3, 40, {0x0000ff, 0x00ff00, 0xff0000, 0}, 0, false, 0},
    {"masks_on_palette_8", 8, 3, 40, {}, 256, false, 0},
    {"alpha_masks_16", 16, 6, 40, {0x0f00, 0x00f0, 0x000f, 0xf000}, 0, false, 0},
    {"unknown_compression_24", 24, 7, 40, {}, 0, false, 0},
    {"unknown_compression_32", 32, 4, 40, {}, 0, false, 0},
    // As the public bitmap suites lay them out: a version 5 header with alpha masks.
    {"masks_16_4444_v5", 16, 3, 124, {0x0f00, 0x00f0, 0x000f, 0xf000}, 0, false, 0},
    {"masks_32_10_10_10_2_v5", 32, 3, 124, {0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000}, 0, false, -1},
    {"masks_16_4444_v5_top_down", 16, 3, 124, {0x0f00, 0x00f0, 0x000f, 0xf000}, 0, true, 0},
    {"masks_32_10_10_10_2_v5_top_down", 32, 3, 124, {0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000}, 0, true, -1},
};

std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; i++)
        s += (char)(v >> (8 * i) & 0xff);
    return s;
}

// A bitmap file in the case's layout around the given pixel data, with a random palette.
std::string bitmap_around(const bitmap_case &c, int w, int h, const std::string &pixels, std::mt19937 &random)
{
    std::string palette;
    for (int i = 0; i < c.palette_entries; i++)
        palette += le(random() & 0xffffff, 4);
    std::string info = le(c.header_size, 4) + le(w, 4) + le(c.top_down ? -h : h, 4) + le(1, 2) +
                       le(c.bits, 2) + le(c.compression, 4) + le((uint32_t)pixels.size(), 4) +
                       le(2835, 4) + le(2835, 4) + le(c.palette_entries, 4) + le(0, 4);
    if (c.compression == 3 || c.compression == 6)  // three masks, four in a v3 header or with alpha masks
        for (int i = 0; i < (c.header_size >= 56 || c.compression == 6 ? 4 : 3); i++)
            info += le(c.masks[i], 4);
    info.resize(std::max(info.size(), (size_t)c.header_size), '\0');
    uint32_t offset = 14 + (uint32_t)info.size() + (uint32_t)palette.size();
    return "BM" + le(offset + (uint32_t)pixels.size(), 4) + le(0, 4) + le(offset, 4) + info + palette + pixels;
}

// A bitmap file of w x h random pixels in the case's layout; palette indices stay inside it.
std::string make_bitmap(const bitmap_case &c, int w, int h, std::mt19937 &random)
{
    size_t row_bytes = (((size_t)w * c.bits + 31) / 32) * 4;
    std::string pixels;
    for (int y = 0; y < h; y++) {
        std::string row(row_bytes, '\0');
        for (size_t i = 0; i < (size_t)w * c.bits / 8 + 1 && i < row_bytes; i++)
            row[i] = (char)(random() & 0xff);
        if (c.bits <= 8 && c.palette_entries < (1 << c.bits))
            for (size_t i = 0; i < row_bytes; i++)
                row[i] = (char)((uint8_t)row[i] % c.palette_entries);
        if (c.bits == 32 && c.alpha >= 0)
            for (int x = 0; x < w; x++)
                row[4 * x + 3] = (char)c.alpha;
        pixels += row;
    }
    return bitmap_around(c, w, h, pixels, random);
}

// Run-length data of random runs, stored indices, ends of line and jumps, some reaching past a
// row's end or the picture's edges, with indices past a short palette; `ended`: with its end mark.
std::string random_run_length(bool four, int w, bool ended, std::mt19937 &random)
{
    std::string data;
    int most = std::min(255, 2 * w + 2);
    for (int ops = 5 + (int)(random() % 30); ops > 0; ops--) {
        switch (random() % 6) {
        case 0: case 1:  // a run
            data += (char)(1 + random() % most);
            data += (char)random();
            break;
        case 2: {  // stored indices, padded to a 16-bit word
            int n = 3 + (int)(random() % (most - 2));
            size_t bytes = four ? (n + 1) / 2 : n;
            data += '\0';
            data += (char)n;
            for (size_t i = 0; i < bytes + (bytes & 1); i++)
                data += (char)random();
            break;
        }
        case 3: case 4:  // end of line
            data += std::string("\0\0", 2);
            break;
        default:  // a jump right and up
            data += std::string("\0\2", 2);
            data += (char)(random() % (w + 2));
            data += (char)(random() % 3);
        }
    }
    if (ended)
        data += std::string("\0\1", 2);
    return data;
}

class web_bitmap : public ::testing::Test {
protected:
    temp_dir dir;
    SDL_Surface *screen = nullptr;
    static constexpr uint16_t under = 0x1234;  // what the blended pictures are drawn over
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        screen = SDL_SetVideoMode(800, 600, 16, SDL_SWSURFACE);
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override { SDL_Quit(); }

    // The native pixels: loaded by the display library and blitted over `under`.
    std::vector<uint16_t> native_blit(const std::string &path, bool *loaded)
    {
        return blit(SDL_LoadBMP(path.c_str()), loaded);
    }
    // The picture blitted over `under` and freed.
    std::vector<uint16_t> blit(SDL_Surface *picture, bool *loaded)
    {
        SDL_FillRect(screen, nullptr, under);
        *loaded = picture != nullptr;
        std::vector<uint16_t> out;
        if (!picture)
            return out;
        SDL_Rect at = {0, 0, 0, 0};
        SDL_UpperBlit(picture, nullptr, screen, &at);
        for (int y = 0; y < picture->h; y++)
            for (int x = 0; x < picture->w; x++)
                out.push_back(pixel_at(screen, x, y));
        SDL_FreeSurface(picture);
        return out;
    }
};

std::vector<uint16_t> web_pixels(const bitmap_image &image)
{
    std::vector<uint16_t> out;
    for (int i = 0; i < image.w * image.h; i++)
        out.push_back(image.blended ? blend_bitmap_pixel(image, (size_t)i, 0x1234) : image.rgb565[i]);
    return out;
}

TEST_F(web_bitmap, every_kind_of_bitmap_converts_as_the_native_blit_does)
{
    std::mt19937 random(7);
    for (const bitmap_case &c : cases) {
        for (int w : {1, 7, 33}) {
            std::string file = make_bitmap(c, w, 5, random);
            std::string path = dir.file(std::string(c.name) + ".bmp");
            write_bytes(path, file);
            bool loaded = false;
            std::vector<uint16_t> expected = native_blit(path, &loaded);
            ASSERT_TRUE(loaded) << c.name << ": " << SDL_GetError();
            bitmap_image image;
            const char *why = "";
            EXPECT_TRUE(decode_bitmap((const uint8_t *)file.data(), file.size(), &image, &why)) << c.name << ": " << why;
            EXPECT_EQ(image.w, w) << c.name;
            EXPECT_EQ(image.h, 5) << c.name;
            EXPECT_EQ(web_pixels(image), expected) << c.name << " width " << w;
            free_bitmap(&image);
        }
    }
}

// Run-length bitmaps of both depths, whole palettes and short ones, bottom-up and top-down:
// random data of every kind of step gives the native pixels; data without its end mark is
// refused by both.
TEST_F(web_bitmap, run_length_bitmaps_decode_as_natively)
{
    const bitmap_case run_length_cases[] = {
        {"rle8", 8, 1, 40, {}, 256, false, 0},
        {"rle8_short_palette", 8, 1, 40, {}, 5, false, 0},
        {"rle8_top_down", 8, 1, 40, {}, 256, true, 0},
        {"rle4", 4, 2, 40, {}, 16, false, 0},
        {"rle4_short_palette", 4, 2, 40, {}, 3, false, 0},
        // Run-length data on another depth: laid out into that depth's rows all the same.
        {"rle8_on_1_bit", 1, 1, 40, {}, 2, false, 0},
        {"rle4_on_8_bits", 8, 2, 40, {}, 256, false, 0},
        {"rle8_on_16_bits", 16, 1, 40, {}, 0, false, 0},
        {"rle8_on_24_bits", 24, 1, 40, {}, 0, false, 0},
        {"rle4_on_32_bits", 32, 2, 40, {}, 0, false, 0},
    };
    std::mt19937 random(5);
    int refused = 0;
    for (const bitmap_case &c : run_length_cases) {
        for (int w : {1, 7, 33, 130}) {
            for (int k = 0; k < 40; k++) {
                bool ended = k % 8 != 7;
                std::string file = bitmap_around(c, w, 5, random_run_length(c.compression == 2, w, ended, random), random);
                std::string path = dir.file(std::string(c.name) + ".bmp");
                write_bytes(path, file);
                bool loaded = false;
                std::vector<uint16_t> expected = native_blit(path, &loaded);
                bitmap_image image;
                const char *why = "";
                std::vector<uint8_t> copy(file.begin(), file.end());  // exact size, so ASan sees overreads
                bool decoded = decode_bitmap(copy.data(), copy.size(), &image, &why);
                ASSERT_EQ(decoded, loaded) << c.name << " width " << w << " case " << k << ": " << why;
                refused += !loaded;
                if (loaded) {
                    EXPECT_EQ(web_pixels(image), expected) << c.name << " width " << w << " case " << k;
                }
                free_bitmap(&image);
            }
        }
    }
    EXPECT_GT(refused, 0) << "no data without an end mark was tried";
}

// The native show's bitmap check comes before the display library's loader: the web reader
// refuses what it refuses (above all more than 128 MiB of pixels) and takes what it takes.
TEST_F(web_bitmap, the_native_shows_size_rule_holds_on_the_web)
{
    const bitmap_colour red = {200, 0, 0};
    std::string one_bit = make_bitmap(bmp_1bit, 16, 16, red), rle8 = make_bitmap(bmp_rle8, 16, 16, red);
    std::string full_1bit;  // 16384 x 16384 at 1 bit: 32 MiB of file, 256 MiB of 8-bit surface
    {
        std::string header = with_header_size(one_bit, 16384, 16384);
        size_t offset = header.size() - 16 * 4;  // 16 rows of 4 bytes
        full_1bit = header.substr(0, offset) + std::string((size_t)16384 * 2048, '\x55');
    }
    struct sized { const char *name; std::string file; bool loads; } files[] = {
        {"1-bit 16x16", one_bit, true},
        {"1-bit 16384 x 16384, every row stored", full_1bit, false},
        {"1-bit 16384 x 16384 from 16 rows", with_header_size(one_bit, 16384, 16384), false},
        {"RLE8 16x16", rle8, true},
        {"RLE8 4000 x 4000 from 16 rows", with_header_size(rle8, 4000, 4000), true},
        {"RLE8 16384 x 8193 past the bound", with_header_size(rle8, 16384, 8193), false},
    };
    for (const sized &f : files) {
        std::string path = dir.file("sized.bmp");
        write_bytes(path, f.file);
        SDL_Surface *native = load_bitmap_file(path.c_str());
        EXPECT_EQ(native != nullptr, f.loads) << f.name << " natively";
        SDL_FreeSurface(native);
        bitmap_image image;
        const char *why = "";
        EXPECT_EQ(decode_bitmap((const uint8_t *)f.file.data(), f.file.size(), &image, &why), f.loads) << f.name << ": " << why;
        free_bitmap(&image);
    }
}

// A palette's colour count past what the pixels can index: the native show (the check's settled
// header, then the display library's loader) draws what the display library draws of the file
// as it stands, and the web reader, given the settled header, the same.
TEST_F(web_bitmap, colour_counts_past_the_pixels_reach_draw_as_natively)
{
    struct counted { bitmap_case layout; uint32_t colours; } files[] = {
        {{"4-bit claiming 300 colours", 4, 0, 40, {}, 16, false, 0}, 300},
        {{"8-bit claiming 2^28 colours", 8, 0, 40, {}, 256, false, 0}, 1u << 28},
        {{"1-bit claiming 2^32 - 1 colours", 1, 0, 40, {}, 2, false, 0}, UINT32_MAX},
        {{"2-bit claiming 5 colours", 2, 0, 40, {}, 4, false, 0}, 5},
        {{"4-bit top-down claiming 2^31 colours", 4, 0, 40, {}, 16, true, 0}, 1u << 31},
        {{"8-bit v4 header claiming 257 colours", 8, 0, 108, {}, 256, false, 0}, 257},
        {{"8-bit with masks claiming 300 colours", 8, 3, 40, {}, 256, false, 0}, 300},
        {{"4-bit claiming 17 colours", 4, 0, 40, {}, 16, false, 0}, 17},
    };
    std::mt19937 random(13);
    for (const counted &f : files) {
        std::string file = make_bitmap(f.layout, 33, 5, random);
        file.replace(14 + 32, 4, le(f.colours, 4));
        std::string path = dir.file("counted.bmp");
        write_bytes(path, file);
        bool loaded = false, shown = false;
        std::vector<uint16_t> as_it_stands = native_blit(path, &loaded);
        ASSERT_TRUE(loaded) << f.layout.name << ": " << SDL_GetError();
        EXPECT_EQ(blit(load_bitmap_file(path.c_str()), &shown), as_it_stands) << f.layout.name << " by the native show";
        EXPECT_TRUE(shown) << f.layout.name;
        std::vector<uint8_t> settled(file.begin(), file.end());
        bitmap_settle_header(settled.data(), std::min(settled.size(), bitmap_header_bytes));
        bitmap_image image;
        const char *why = "";
        ASSERT_TRUE(decode_bitmap(settled.data(), settled.size(), &image, &why)) << f.layout.name << ": " << why;
        EXPECT_EQ(web_pixels(image), as_it_stands) << f.layout.name << " on the web";
        free_bitmap(&image);
    }
}

// Pictures larger than the screen keep only the corner the screen shows, and show it as the
// native blit does; a run-length header that claims 11584 x 11586 from a few rows costs no more
// than that corner.
TEST_F(web_bitmap, a_picture_keeps_only_what_the_screen_can_show)
{
    std::mt19937 random(13);
    const bitmap_colour red = {200, 0, 0};
    struct large { const char *name; std::string file; } files[] = {
        {"24-bit 1000 x 700", make_bitmap(cases[4], 1000, 700, random)},
        {"8-bit 900 x 650 top-down", make_bitmap(cases[1], 900, 650, random)},
        {"32-bit with alpha 801 x 601", make_bitmap(cases[10], 801, 601, random)},
        {"RLE8 1200 x 900, random runs", bitmap_around({"rle8", 8, 1, 40, {}, 256, false, 0}, 1200, 900,
                                                      random_run_length(false, 1200, true, random), random)},
        {"RLE8 11584 x 11586 from 16 rows", with_header_size(make_bitmap(bmp_rle8, 16, 16, red), 11584, 11586)},
        {"24-bit 300 x 200, smaller than the screen", make_bitmap(cases[4], 300, 200, random)},
    };
    for (const large &f : files) {
        std::string path = dir.file("large.bmp");
        write_bytes(path, f.file);
        SDL_FillRect(screen, nullptr, under);
        SDL_Surface *native = SDL_LoadBMP(path.c_str());
        ASSERT_NE(native, nullptr) << f.name << ": " << SDL_GetError();
        SDL_Rect at = {0, 0, 0, 0};
        SDL_UpperBlit(native, nullptr, screen, &at);
        bitmap_image image;
        const char *why = "";
        ASSERT_TRUE(decode_bitmap((const uint8_t *)f.file.data(), f.file.size(), &image, &why, 800, 600)) << f.name << ": " << why;
        EXPECT_EQ(image.w, std::min(native->w, 800)) << f.name;
        EXPECT_EQ(image.h, std::min(native->h, 600)) << f.name;
        EXPECT_EQ(image.full_w, native->w) << f.name;
        EXPECT_EQ(image.full_h, native->h) << f.name;
        int differing = 0;
        for (int y = 0; y < image.h; y++)
            for (int x = 0; x < image.w; x++)
                differing += (image.blended ? blend_bitmap_pixel(image, (size_t)y * image.w + x, under)
                                            : image.rgb565[(size_t)y * image.w + x]) != pixel_at(screen, x, y);
        EXPECT_EQ(differing, 0) << f.name;
        SDL_FreeSurface(native);
        free_bitmap(&image);
    }
}

TEST_F(web_bitmap, alpha_blending_matches_at_every_alpha_over_every_kind_of_pixel)
{
    bitmap_case c = {"alpha_sweep", 32, 0, 40, {}, 0, false, -1};
    std::mt19937 random(11);
    std::string file = make_bitmap(c, 256, 8, random);
    for (int x = 0; x < 256; x++)  // every alpha value on the first row
        file[file.size() - 8 * 256 * 4 + 7 * 256 * 4 + 4 * x + 3] = (char)x;
    std::string path = dir.file("alpha.bmp");
    write_bytes(path, file);
    bool loaded = false;
    std::vector<uint16_t> expected = native_blit(path, &loaded);
    ASSERT_TRUE(loaded);
    bitmap_image image;
    const char *why = "";
    ASSERT_TRUE(decode_bitmap((const uint8_t *)file.data(), file.size(), &image, &why)) << why;
    EXPECT_EQ(web_pixels(image), expected);
    free_bitmap(&image);
}

// Broken files: each is refused by both, with nothing read past the file's end.
TEST_F(web_bitmap, broken_files_are_refused_as_natively)
{
    std::mt19937 random(3);
    std::string good = make_bitmap(cases[0], 7, 5, random);
    std::string out_of_palette = make_bitmap({"short", 8, 0, 40, {}, 256, false, 0}, 7, 5, random);
    out_of_palette.replace(46, 4, le(4, 4));  // 4 colours, but indices go up to 255
    std::string masks_444 = make_bitmap({"444", 16, 3, 56, {0x0f00, 0x00f0, 0x000f, 0}, 0, false, 0}, 7, 5, random);
    std::string zero_width = good, huge = good, not_bmp = good, unknown_depth = good;
    zero_width.replace(18, 4, le(0, 4));
    huge.replace(18, 4, le(0x7fffffff, 4));
    not_bmp[0] = 'X';
    unknown_depth.replace(28, 2, le(7, 2));
    struct broken { const char *name; std::string file; } files[] = {
        {"empty", ""},
        {"magic_only", "BM"},
        {"header_cut", good.substr(0, 30)},
        {"palette_cut", good.substr(0, 14 + 40 + 100)},
        {"pixels_cut", good.substr(0, good.size() - 3)},
        {"zero_width", zero_width},
        {"huge", huge},
        {"not_a_bitmap", not_bmp},
        {"unknown_depth", unknown_depth},
        {"colour_out_of_palette", out_of_palette},
        {"masks_4_4_4", masks_444},
    };
    for (const broken &b : files) {
        std::string path = dir.file(std::string(b.name) + ".bmp");
        write_bytes(path, b.file);
        bool loaded = true;
        native_blit(path, &loaded);
        EXPECT_FALSE(loaded) << b.name << " loads natively";
        bitmap_image image;
        const char *why = "";
        std::vector<uint8_t> copy(b.file.begin(), b.file.end());  // exact size, so ASan sees overreads
        EXPECT_FALSE(decode_bitmap(copy.data(), copy.size(), &image, &why)) << b.name;
        EXPECT_EQ(image.rgb565, nullptr);
        EXPECT_EQ(image.argb, nullptr);
    }
}

}  // namespace
