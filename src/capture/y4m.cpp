// YUV4MPEG2 video from the 16-bit screen: each 5-6-5 pixel widened to 8 bits a channel by
// repeating its top bits (as a display shows it), then BT.601 studio-range YUV, with the
// chroma of each 2x2 block averaged.
#include "capture/y4m.h"

// Converts a packed 16-bit surface to planar frames and writes them as a stream. Luma is taken
// from each pixel, while chroma comes from one averaged colour a block, both through the same
// integer formula: weights scaled by 256, with 128 added to round. White gives (56100 + 128) >> 8
// = 219, plus 16 is 235. The header goes out once, before the frames, with their size and rate.
void rgb_to_yuv(int r, int g, int b, uint8_t *y, uint8_t *u, uint8_t *v)
{
    *y = (uint8_t)(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    *u = (uint8_t)(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    *v = (uint8_t)(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// Repeating the top bits makes full scale reach 255: 31 becomes 248 | 7.
static void widen(uint16_t p, int *r, int *g, int *b)
{
    int r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    *r = r5 << 3 | r5 >> 2;
    *g = g6 << 2 | g6 >> 4;
    *b = b5 << 3 | b5 >> 2;
}

// Width and height must be even, as each block reads and writes one row and column further on.
void screen_to_yuv(SDL_Surface *screen, yuv_frame *frame)
{
    int w = screen->w, h = screen->h;
    frame->w = w;
    frame->h = h;
    frame->y.resize((size_t)w * h);
    frame->u.resize((size_t)(w / 2) * (h / 2));
    frame->v.resize((size_t)(w / 2) * (h / 2));
    const uint8_t *pixels = (const uint8_t *)screen->pixels;
    for (int row = 0; row < h; row += 2)
        for (int col = 0; col < w; col += 2) {
            int sum_r = 0, sum_g = 0, sum_b = 0;
            for (int dy = 0; dy < 2; dy++)
                for (int dx = 0; dx < 2; dx++) {
                    // The pitch counts bytes and may exceed the row's pixels, so the row offset is
                    // applied before the cast.
                    uint16_t p = ((const uint16_t *)(pixels + (size_t)(row + dy) * screen->pitch))[col + dx];
                    int r, g, b;
                    uint8_t u, v;
                    widen(p, &r, &g, &b);
                    rgb_to_yuv(r, g, b, &frame->y[(size_t)(row + dy) * w + col + dx], &u, &v);
                    sum_r += r;
                    sum_g += g;
                    sum_b += b;
                }
            uint8_t unused;
            size_t at = (size_t)(row / 2) * (w / 2) + col / 2;
            // Adding 2 rounds the average to nearest: a sum of 7 gives 2, not 1.
            rgb_to_yuv((sum_r + 2) / 4, (sum_g + 2) / 4, (sum_b + 2) / 4, &unused, &frame->u[at], &frame->v[at]);
        }
}

bool write_y4m_header(FILE *out, int w, int h, int fps)
{
    return fprintf(out, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n", w, h, fps) > 0;
}

bool write_y4m_frame(FILE *out, const yuv_frame &frame)
{
    // Stops at the first failure, which can leave a partial frame in the output.
    return fputs("FRAME\n", out) >= 0 && fwrite(frame.y.data(), 1, frame.y.size(), out) == frame.y.size() &&
           fwrite(frame.u.data(), 1, frame.u.size(), out) == frame.u.size() &&
           fwrite(frame.v.data(), 1, frame.v.size(), out) == frame.v.size();
}
