// Windows bitmap files of each form the display library reads, made byte by byte and filled
// with one colour: the one bitmap writer of the tests, and of the fuzz target's seeds.
#pragma once
#include <cstdint>
#include <string>

enum bitmap_form {
    bmp_1bit, bmp_4bit, bmp_8bit, bmp_rle4, bmp_rle8, bmp_16bit_bitfields, bmp_24bit,
    bmp_32bit_bitfields, bmp_os2_8bit, bmp_os2_24bit, bmp_v4_24bit, bmp_v5_32bit, bmp_top_down,
    bmp_form_count
};
extern const char *const bitmap_form_names[bmp_form_count];

struct bitmap_colour {
    uint8_t r, g, b;
};

std::string make_bitmap(bitmap_form form, int w, int h, bitmap_colour colour);
// The same file with other dimensions in its header, the pixel data left as it was.
std::string with_header_size(const std::string &bitmap, int32_t w, int32_t h);
// The same file claiming another number of palette colours (not for OS/2 1.x's header, which
// has no such field).
std::string with_colour_count(const std::string &bitmap, uint32_t colours);

// A w x h bitmap file of one colour: 8-bit with a palette (bmp_8bit) or 24-bit (bmp_24bit).
bool write_bitmap(const std::string &path, int w, int h, int bits, bitmap_colour colour);
