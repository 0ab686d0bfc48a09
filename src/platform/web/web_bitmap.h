// Windows bitmap reader of the web build: checks every header field against the file before it
// reads a pixel, and converts to the 5-6-5 screen as the native display library's blit does.
// Plain C++ with no display library, so native tests hold it against the real one.
#pragma once
#include <cstddef>
#include <cstdint>

// How the native blit blends a picture of the layout: 0xAARRGGBB in 32 steps of alpha (the
// common 8-8-8-8 layout), by alpha / 255 (the other layouts), or premultiplied (10-bit channels).
enum bitmap_blend { blend_argb_in_32_steps, blend_by_255, blend_premultiplied_10_bit };

// A decoded bitmap, top row first. Opaque pictures are already 5-6-5; a picture with alpha
// (a 32-bit one's alpha bytes not all 0, or a layout of masks with alpha) keeps its pixels as
// 0xAARRGGBB and is blended in every blit. Only its top-left corner that a screen can show is
// kept (w x h, within the file's full_w x full_h).
struct bitmap_image {
    int w = 0, h = 0;
    int full_w = 0, full_h = 0;
    bool blended = false;
    bitmap_blend blend = blend_argb_in_32_steps;
    uint16_t *rgb565 = nullptr;  // w * h, when not blended
    uint32_t *argb = nullptr;    // w * h, when blended
};

// False, with a reason in *why, for anything that is not a bitmap the reader can take whole.
// The pixels kept are at most most_w x most_h from the top-left corner (the screen's size: the
// show blits at the corner, so nothing beyond it is ever seen); every pixel of the file is
// checked all the same, so that the same files are refused.
bool decode_bitmap(const uint8_t *file, size_t size, bitmap_image *out, const char **why, int most_w = INT32_MAX,
                   int most_h = INT32_MAX);
void free_bitmap(bitmap_image *image);

// One blended pixel: 0xAARRGGBB over a 5-6-5 pixel, in 5-bit alpha steps.
uint16_t blend_onto_565(uint32_t argb, uint16_t under);
// Pixel i of a blended picture over a 5-6-5 pixel, as the native blit blends its layout.
uint16_t blend_bitmap_pixel(const bitmap_image &image, size_t i, uint16_t under);
