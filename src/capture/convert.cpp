// Screen conversion: each 5-6-5 pixel widened to 8 bits a channel by repeating its top bits
// (as a display shows it), then BT.601 studio-range YUV, with the chroma of each 2x2 block
// taken from the block's average colour, rounded half up.
#include "capture/convert.h"

#include "capture/vector_paths.h"

// Turns 16-bit pixels into YUV planes or 32-bit RGB, with a scalar and an SSE2 path that must give
// the same bytes. screen_to_yuv walks the picture through block_to_yuv alone. screen_rows_to_yuv
// takes two rows at a time, first through the AVX2 routine if the CPU has it, then sixteen_to_yuv,
// then block_to_yuv for the columns left. Coefficients, rounding and widening therefore have to
// change together in rgb_to_yuv, widen, dot8, widen8 and the AVX2 routine.
void rgb_to_yuv(int r, int g, int b, uint8_t *y, uint8_t *u, uint8_t *v)
{
    *y = (uint8_t)(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    *u = (uint8_t)(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    *v = (uint8_t)(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// Repeating the top bits reaches both ends of the range: 31 gives 248 | 7 = 255 and 0 stays 0,
// where a plain shift would stop at 248.
static void widen(uint16_t p, int *r, int *g, int *b)
{
    int r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    *r = r5 << 3 | r5 >> 2;
    *g = g6 << 2 | g6 >> 4;
    *b = b5 << 3 | b5 >> 2;
}

// pitch counts bytes and can exceed two per pixel, so the step to the row is made on a byte
// pointer before the cast.
static const uint16_t *screen_row(SDL_Surface *screen, int row)
{
    return (const uint16_t *)((const uint8_t *)screen->pixels + (size_t)row * screen->pitch);
}

// The 2x2 block whose top left pixel is (col, row).
static void block_to_yuv(SDL_Surface *screen, int col, int row, uint8_t *const planes[3], const int linesize[3])
{
    int sum_r = 0, sum_g = 0, sum_b = 0;
    uint8_t u, v;
    for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) {
            int r, g, b;
            widen(screen_row(screen, row + dy)[col + dx], &r, &g, &b);
            rgb_to_yuv(r, g, b, &planes[0][(size_t)(row + dy) * linesize[0] + col + dx], &u, &v);
            sum_r += r;
            sum_g += g;
            sum_b += b;
        }
    uint8_t unused;
    // Adding 2 before dividing by 4 rounds half up: a sum of 6 gives 8 / 4 = 2. The average's luma
    // is dropped, as each pixel has already stored its own.
    rgb_to_yuv((sum_r + 2) / 4, (sum_g + 2) / 4, (sum_b + 2) / 4, &unused,
               &planes[1][(size_t)(row / 2) * linesize[1] + col / 2], &planes[2][(size_t)(row / 2) * linesize[2] + col / 2]);
}

// Width and height must be even, since each step reads and writes a whole 2x2 block.
void screen_to_yuv(SDL_Surface *screen, yuv_frame *frame)
{
    int w = screen->w, h = screen->h;
    frame->w = w;
    frame->h = h;
    frame->y.resize((size_t)w * h);
    frame->u.resize((size_t)(w / 2) * (h / 2));
    frame->v.resize((size_t)(w / 2) * (h / 2));
    uint8_t *const planes[3] = {frame->y.data(), frame->u.data(), frame->v.data()};
    const int linesize[3] = {w, w / 2, w / 2};
    for (int row = 0; row < h; row += 2)
        for (int col = 0; col < w; col += 2)
            block_to_yuv(screen, col, row, planes, linesize);
}

void blocks_to_yuv(SDL_Surface *screen, int row, int col, uint8_t *const planes[3], const int linesize[3])
{
    for (; col + 1 < screen->w; col += 2)
        block_to_yuv(screen, col, row, planes, linesize);
}

void rows_to_yuv_portable(SDL_Surface *screen, int row, uint8_t *const planes[3], const int linesize[3])
{
    blocks_to_yuv(screen, row, 0, planes, linesize);
}

void screen_rows_to_yuv(SDL_Surface *screen, int first, int end, uint8_t *const planes[3], const int linesize[3])
{
    for (int row = first; row + 1 < end; row += 2)
        capture_paths.rows_to_yuv(screen, row, planes, linesize);
}

void screen_to_yuv_planes(SDL_Surface *screen, uint8_t *const planes[3], const int linesize[3])
{
    screen_rows_to_yuv(screen, 0, screen->h, planes, linesize);
}

void screen_rows_to_rgb32(SDL_Surface *screen, int first, int end, uint8_t *rgb, int linesize)
{
    for (int row = first; row < end; row++) {
        const uint16_t *src = screen_row(screen, row);
        // linesize is in bytes and rgb points at row 0 of the picture, even when first is larger.
        uint32_t *out = (uint32_t *)(rgb + (size_t)row * linesize);
        for (int col = 0; col < screen->w; col++) {
            int r, g, b;
            widen(src[col], &r, &g, &b);
            out[col] = (uint32_t)(r << 16 | g << 8 | b);
        }
    }
}

void screen_to_rgb32(SDL_Surface *screen, uint8_t *rgb, int linesize)
{
    screen_rows_to_rgb32(screen, 0, screen->h, rgb, linesize);
}
