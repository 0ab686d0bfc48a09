// Screen conversion with SSE2: 16 pixels of two rows at a time, the same bytes as the plain
// definition.
#include <emmintrin.h>

#include "capture/x86/capture_x86.h"

#define SSE2 __attribute__((target("sse2")))  // baseline on x86-64, not on 32-bit x86

static const uint16_t *screen_row(SDL_Surface *screen, int row)
{
    return (const uint16_t *)((const uint8_t *)screen->pixels + (size_t)row * screen->pitch);
}

// Eight pixels widened to 8-bit channels in 16-bit lanes.
SSE2 static void widen8(__m128i p, __m128i *r, __m128i *g, __m128i *b)
{
    __m128i r5 = _mm_srli_epi16(p, 11);
    __m128i g6 = _mm_and_si128(_mm_srli_epi16(p, 5), _mm_set1_epi16(63));
    __m128i b5 = _mm_and_si128(p, _mm_set1_epi16(31));
    *r = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
    *g = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
    *b = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
}

// 16-bit lanes hold every sum exactly: luma at most 56228 (unsigned), chroma within +-28688.
SSE2 static __m128i dot8(__m128i r, __m128i g, __m128i b, short kr, short kg, short kb)
{
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(kr)), _mm_mullo_epi16(g, _mm_set1_epi16(kg)));
    return _mm_add_epi16(_mm_add_epi16(sum, _mm_mullo_epi16(b, _mm_set1_epi16(kb))), _mm_set1_epi16(128));
}

SSE2 static __m128i luma8(__m128i p, __m128i *r, __m128i *g, __m128i *b)
{
    widen8(p, r, g, b);
    return _mm_add_epi16(_mm_srli_epi16(dot8(*r, *g, *b, 66, 129, 25), 8), _mm_set1_epi16(16));
}

// Sums of horizontal pairs of a and then of b, eight lanes, each at most 4 x 255.
SSE2 static __m128i pair_sums(__m128i a, __m128i b)
{
    __m128i low = _mm_set1_epi32(0xffff);
    __m128i pa = _mm_add_epi32(_mm_and_si128(a, low), _mm_srli_epi32(a, 16));
    __m128i pb = _mm_add_epi32(_mm_and_si128(b, low), _mm_srli_epi32(b, 16));
    return _mm_packs_epi32(pa, pb);
}

SSE2 static __m128i block_average(__m128i a, __m128i b)
{
    return _mm_srli_epi16(_mm_add_epi16(pair_sums(a, b), _mm_set1_epi16(2)), 2);
}

// Columns col..col+15 of rows row and row+1.
SSE2 static void sixteen_to_yuv(SDL_Surface *screen, int col, int row, uint8_t *const planes[3], const int linesize[3])
{
    __m128i r[4], g[4], b[4], y[4];
    for (int i = 0; i < 4; i++) {
        const uint16_t *src = screen_row(screen, row + i / 2) + col + 8 * (i % 2);
        y[i] = luma8(_mm_loadu_si128((const __m128i *)src), &r[i], &g[i], &b[i]);
    }
    _mm_storeu_si128((__m128i *)&planes[0][(size_t)row * linesize[0] + col], _mm_packus_epi16(y[0], y[1]));
    _mm_storeu_si128((__m128i *)&planes[0][(size_t)(row + 1) * linesize[0] + col], _mm_packus_epi16(y[2], y[3]));
    __m128i ar = block_average(_mm_add_epi16(r[0], r[2]), _mm_add_epi16(r[1], r[3]));
    __m128i ag = block_average(_mm_add_epi16(g[0], g[2]), _mm_add_epi16(g[1], g[3]));
    __m128i ab = block_average(_mm_add_epi16(b[0], b[2]), _mm_add_epi16(b[1], b[3]));
    __m128i u = _mm_add_epi16(_mm_srai_epi16(dot8(ar, ag, ab, -38, -74, 112), 8), _mm_set1_epi16(128));
    __m128i v = _mm_add_epi16(_mm_srai_epi16(dot8(ar, ag, ab, 112, -94, -18), 8), _mm_set1_epi16(128));
    _mm_storel_epi64((__m128i *)&planes[1][(size_t)(row / 2) * linesize[1] + col / 2], _mm_packus_epi16(u, u));
    _mm_storel_epi64((__m128i *)&planes[2][(size_t)(row / 2) * linesize[2] + col / 2], _mm_packus_epi16(v, v));
}

SSE2 int columns_to_yuv_sse2(SDL_Surface *screen, int row, int col, uint8_t *const planes[3], const int linesize[3])
{
    for (int wide = screen->w / 16 * 16; col < wide; col += 16)
        sixteen_to_yuv(screen, col, row, planes, linesize);
    return col;
}

SSE2 void rows_to_yuv_sse2(SDL_Surface *screen, int row, uint8_t *const planes[3], const int linesize[3])
{
    blocks_to_yuv(screen, row, columns_to_yuv_sse2(screen, row, 0, planes, linesize), planes, linesize);
}
