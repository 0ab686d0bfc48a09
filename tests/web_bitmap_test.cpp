// The web build's bitmap reader held against the native display library: every kind of bitmap
// file, loaded and blitted onto the 5-6-5 screen by sdl12-compat, must give the same pixels as
// the web reader's conversion; what the native loader refuses, the web reader refuses too.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support.h"
#include "web/web_bitmap.h"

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
};

std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; i++)
        s += (char)(v >> (8 * i) & 0xff);
    return s;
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
    std::string palette;
    for (int i = 0; i < c.palette_entries; i++)
        palette += le(random() & 0xffffff, 4);
    std::string info = le(c.header_size, 4) + le(w, 4) + le(c.top_down ? -h : h, 4) + le(1, 2) +
                       le(c.bits, 2) + le(c.compression, 4) + le((uint32_t)pixels.size(), 4) +
                       le(2835, 4) + le(2835, 4) + le(c.palette_entries, 4) + le(0, 4);
    if (c.compression == 3)
        for (int i = 0; i < (c.header_size >= 56 ? 4 : 3); i++)
            info += le(c.masks[i], 4);
    info.resize(std::max(info.size(), (size_t)c.header_size), '\0');
    uint32_t offset = 14 + (uint32_t)info.size() + (uint32_t)palette.size();
    return "BM" + le(offset + (uint32_t)pixels.size(), 4) + le(0, 4) + le(offset, 4) + info + palette + pixels;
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
        SDL_FillRect(screen, nullptr, under);
        SDL_Surface *picture = SDL_LoadBMP(path.c_str());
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
        out.push_back(image.blended ? blend_onto_565(image.argb[i], 0x1234) : image.rgb565[i]);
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
            ASSERT_TRUE(decode_bitmap((const uint8_t *)file.data(), file.size(), &image, &why)) << c.name << ": " << why;
            EXPECT_EQ(image.w, w) << c.name;
            EXPECT_EQ(image.h, 5) << c.name;
            EXPECT_EQ(web_pixels(image), expected) << c.name << " width " << w;
            free_bitmap(&image);
        }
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
