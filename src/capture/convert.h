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
// The same bytes, two rows at a time on the widest vectors the CPU has (capture_paths).
void screen_to_yuv_planes(SDL_Surface *screen, uint8_t *const planes[3], const int linesize[3]);
// Rows first..end - 1 of it (first even), for a band of the picture.
void screen_rows_to_yuv(SDL_Surface *screen, int first, int end, uint8_t *const planes[3], const int linesize[3]);

// Rows row and row + 1 (row even), the whole width: a path of capture_paths.
typedef void (*rows_to_yuv_path)(SDL_Surface *screen, int row, uint8_t *const planes[3], const int linesize[3]);
void rows_to_yuv_portable(SDL_Surface *screen, int row, uint8_t *const planes[3], const int linesize[3]);
// Columns col.. of rows row and row + 1, one 2x2 block at a time: the vector paths' ragged end.
void blocks_to_yuv(SDL_Surface *screen, int row, int col, uint8_t *const planes[3], const int linesize[3]);
// Each pixel as 0x00RRGGBB, channels widened by repeating their top bits: nothing is lost.
void screen_to_rgb32(SDL_Surface *screen, uint8_t *rgb, int linesize);
void screen_rows_to_rgb32(SDL_Surface *screen, int first, int end, uint8_t *rgb, int linesize);
