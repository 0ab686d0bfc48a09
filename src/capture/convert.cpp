// Screen conversion: each 5-6-5 pixel widened to 8 bits a channel by repeating its top bits
// (as a display shows it), then BT.601 studio-range YUV, with the chroma of each 2x2 block
// taken from the block's average colour, rounded half up.
#include "capture/convert.h"

#include <emmintrin.h>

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

// Eight pixels widened to 8-bit channels in 16-bit lanes.
static void widen8(__m128i p, __m128i *r, __m128i *g, __m128i *b)
{
    // The logical shift brings in zeros, so red needs no mask even when the pixel's top bit is
    // set.
    __m128i r5 = _mm_srli_epi16(p, 11);
    __m128i g6 = _mm_and_si128(_mm_srli_epi16(p, 5), _mm_set1_epi16(63));
    __m128i b5 = _mm_and_si128(p, _mm_set1_epi16(31));
    *r = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
    *g = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
    *b = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
}

// 16-bit lanes hold every sum exactly: luma at most 56228 (unsigned), chroma within +-28688.
static __m128i dot8(__m128i r, __m128i g, __m128i b, short kr, short kg, short kb)
{
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(kr)), _mm_mullo_epi16(g, _mm_set1_epi16(kg)));
    return _mm_add_epi16(_mm_add_epi16(sum, _mm_mullo_epi16(b, _mm_set1_epi16(kb))), _mm_set1_epi16(128));
}

static __m128i luma8(__m128i p, __m128i *r, __m128i *g, __m128i *b)
{
    widen8(p, r, g, b);
    // Luma needs the logical shift: white sums to 56228, which gives 219, plus 16 is 235. An
    // arithmetic shift would read that sum as negative.
    return _mm_add_epi16(_mm_srli_epi16(dot8(*r, *g, *b, 66, 129, 25), 8), _mm_set1_epi16(16));
}

// Sums of horizontal pairs of a and then of b, eight lanes, each at most 4 x 255.
static __m128i pair_sums(__m128i a, __m128i b)
{
    __m128i low = _mm_set1_epi32(0xffff);
    // Each 32-bit lane holds two neighbouring columns, the left one in its low half; the mask and
    // the shift part them for the sum.
    __m128i pa = _mm_add_epi32(_mm_and_si128(a, low), _mm_srli_epi32(a, 16));
    __m128i pb = _mm_add_epi32(_mm_and_si128(b, low), _mm_srli_epi32(b, 16));
    return _mm_packs_epi32(pa, pb);
}

static __m128i block_average(__m128i a, __m128i b)
{
    return _mm_srli_epi16(_mm_add_epi16(pair_sums(a, b), _mm_set1_epi16(2)), 2);
}

// Columns col..col+15 of rows row and row+1.
static void sixteen_to_yuv(SDL_Surface *screen, int col, int row, uint8_t *const planes[3], const int linesize[3])
{
    __m128i r[4], g[4], b[4], y[4];
    for (int i = 0; i < 4; i++) {
        // i / 2 picks the row and i % 2 the half, so entries 0 and 2 lie above each other, as do 1
        // and 3.
        const uint16_t *src = screen_row(screen, row + i / 2) + col + 8 * (i % 2);
        y[i] = luma8(_mm_loadu_si128((const __m128i *)src), &r[i], &g[i], &b[i]);
    }
    _mm_storeu_si128((__m128i *)&planes[0][(size_t)row * linesize[0] + col], _mm_packus_epi16(y[0], y[1]));
    _mm_storeu_si128((__m128i *)&planes[0][(size_t)(row + 1) * linesize[0] + col], _mm_packus_epi16(y[2], y[3]));
    __m128i ar = block_average(_mm_add_epi16(r[0], r[2]), _mm_add_epi16(r[1], r[3]));
    __m128i ag = block_average(_mm_add_epi16(g[0], g[2]), _mm_add_epi16(g[1], g[3]));
    __m128i ab = block_average(_mm_add_epi16(b[0], b[2]), _mm_add_epi16(b[1], b[3]));
    // Chroma sums can be negative, so this shift keeps the sign, as >> on int does in rgb_to_yuv.
    __m128i u = _mm_add_epi16(_mm_srai_epi16(dot8(ar, ag, ab, -38, -74, 112), 8), _mm_set1_epi16(128));
    __m128i v = _mm_add_epi16(_mm_srai_epi16(dot8(ar, ag, ab, 112, -94, -18), 8), _mm_set1_epi16(128));
    _mm_storel_epi64((__m128i *)&planes[1][(size_t)(row / 2) * linesize[1] + col / 2], _mm_packus_epi16(u, u));
    _mm_storel_epi64((__m128i *)&planes[2][(size_t)(row / 2) * linesize[2] + col / 2], _mm_packus_epi16(v, v));
}

// Two rows at a time: 32 columns with AVX2 where the CPU has it, then 16 with SSE2, then 2.
void screen_rows_to_yuv(SDL_Surface *screen, int first, int end, uint8_t *const planes[3], const int linesize[3])
{
    // Asked once, on the first call; the AVX2 routine must not run on a CPU without those
    // instructions.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    int w = screen->w, wide = w / 16 * 16;
    for (int row = first; row + 1 < end; row += 2) {
        // At a width of 850, AVX2 does 832 columns, one SSE2 step reaches 848 and one 2x2 block
        // ends the row. Rows count from the top of the picture, so planes point at its start even
        // for a band.
        int col = avx2 ? rows_to_yuv_avx2(screen, row, planes, linesize) : 0;
        for (; col < wide; col += 16)
            sixteen_to_yuv(screen, col, row, planes, linesize);
        for (; col + 1 < w; col += 2)
            block_to_yuv(screen, col, row, planes, linesize);
    }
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
