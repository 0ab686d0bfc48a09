// Windows bitmap reader of the web build: checks every header field against the file before it
// reads a pixel, and converts to the 5-6-5 screen as the native display library's blit does.
// Plain C++ with no display library, so native tests hold it against the real one.
#pragma once
#include <cstddef>
#include <cstdint>

// A decoded bitmap, top row first. Opaque pictures are already 5-6-5; a 32-bit picture whose
// alpha bytes are not all 0 keeps its pixels as 0xAARRGGBB and is blended in every blit.
struct bitmap_image {
    int w = 0, h = 0;
    bool blended = false;
    uint16_t *rgb565 = nullptr;  // w * h, when not blended
    uint32_t *argb = nullptr;    // w * h, when blended
};

// False, with a reason in *why, for anything that is not a bitmap the reader can take whole.
bool decode_bitmap(const uint8_t *file, size_t size, bitmap_image *out, const char **why);
void free_bitmap(bitmap_image *image);

// One blended pixel: 0xAARRGGBB over a 5-6-5 pixel, in 5-bit alpha steps.
uint16_t blend_onto_565(uint32_t argb, uint16_t under);
