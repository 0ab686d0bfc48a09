// Screen conversion: the 16-bit 5-6-5 screen to BT.601 studio-range 4:2:0 YUV, and to 8-bit RGB.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

struct yuv_frame {
    int w, h;
    std::vector<uint8_t> y, u, v;  // planes; u and v at half width and height
};

void rgb_to_yuv(int r, int g, int b, uint8_t *y, uint8_t *u, uint8_t *v);
// The plain definition, one 2x2 block at a time.
void screen_to_yuv(SDL_Surface *screen, yuv_frame *frame);
// The same bytes, 32 or 16 pixels of two rows at a time with AVX2 or SSE2.
void screen_to_yuv_planes(SDL_Surface *screen, uint8_t *const planes[3], const int linesize[3]);
// Rows first..end - 1 of it (first even), for a band of the picture.
void screen_rows_to_yuv(SDL_Surface *screen, int first, int end, uint8_t *const planes[3], const int linesize[3]);
// Columns from 0 in steps of 32 of rows row and row + 1; returns the columns done.
int rows_to_yuv_avx2(SDL_Surface *screen, int row, uint8_t *const planes[3], const int linesize[3]);
// Each pixel as 0x00RRGGBB, channels widened by repeating their top bits: nothing is lost.
void screen_to_rgb32(SDL_Surface *screen, uint8_t *rgb, int linesize);
void screen_rows_to_rgb32(SDL_Surface *screen, int first, int end, uint8_t *rgb, int linesize);
