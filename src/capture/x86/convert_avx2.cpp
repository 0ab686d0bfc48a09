// Screen conversion with AVX2: the SSE2 steps on 32 pixels of two rows at a time, the same
// bytes as the plain definition. Packing works within 128-bit lanes, so each pack is followed
// by a permute that puts the lanes back in column order.
#include <immintrin.h>

#include "capture/x86/capture_x86.h"

#define AVX2 __attribute__((target("avx2")))

AVX2 static void widen16(__m256i p, __m256i *r, __m256i *g, __m256i *b)
{
    __m256i r5 = _mm256_srli_epi16(p, 11);
    __m256i g6 = _mm256_and_si256(_mm256_srli_epi16(p, 5), _mm256_set1_epi16(63));
    __m256i b5 = _mm256_and_si256(p, _mm256_set1_epi16(31));
    *r = _mm256_or_si256(_mm256_slli_epi16(r5, 3), _mm256_srli_epi16(r5, 2));
    *g = _mm256_or_si256(_mm256_slli_epi16(g6, 2), _mm256_srli_epi16(g6, 4));
    *b = _mm256_or_si256(_mm256_slli_epi16(b5, 3), _mm256_srli_epi16(b5, 2));
}

// 16-bit lanes hold every sum exactly: luma at most 56228 (unsigned), chroma within +-28688.
AVX2 static __m256i dot16(__m256i r, __m256i g, __m256i b, short kr, short kg, short kb)
{
    __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(r, _mm256_set1_epi16(kr)),
                                   _mm256_mullo_epi16(g, _mm256_set1_epi16(kg)));
    return _mm256_add_epi16(_mm256_add_epi16(sum, _mm256_mullo_epi16(b, _mm256_set1_epi16(kb))),
                            _mm256_set1_epi16(128));
}

AVX2 static __m256i in_column_order(__m256i packed) { return _mm256_permute4x64_epi64(packed, 0xd8); }

// Rounded averages of the 2x2 blocks, from the two rows' sums of columns 0..15 and 16..31.
AVX2 static __m256i block_average16(__m256i a, __m256i b)
{
    __m256i low = _mm256_set1_epi32(0xffff);
    __m256i pa = _mm256_add_epi32(_mm256_and_si256(a, low), _mm256_srli_epi32(a, 16));
    __m256i pb = _mm256_add_epi32(_mm256_and_si256(b, low), _mm256_srli_epi32(b, 16));
    __m256i sums = in_column_order(_mm256_packs_epi32(pa, pb));
    return _mm256_srli_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(2)), 2);
}

AVX2 static void store_chroma16(uint8_t *out, __m256i c)
{
    __m256i packed = in_column_order(_mm256_packus_epi16(c, c));
    _mm_storeu_si128((__m128i *)out, _mm256_castsi256_si128(packed));
}

// Columns col..col+31 of rows row and row+1.
AVX2 static void thirty_two_to_yuv(SDL_Surface *screen, int col, int row, uint8_t *const planes[3],
                                   const int linesize[3])
{
    __m256i r[4], g[4], b[4], y[4];
    for (int i = 0; i < 4; i++) {
        const uint16_t *src = (const uint16_t *)((const uint8_t *)screen->pixels + (size_t)(row + i / 2) * screen->pitch) +
                              col + 16 * (i % 2);
        widen16(_mm256_loadu_si256((const __m256i *)src), &r[i], &g[i], &b[i]);
        y[i] = _mm256_add_epi16(_mm256_srli_epi16(dot16(r[i], g[i], b[i], 66, 129, 25), 8), _mm256_set1_epi16(16));
    }
    _mm256_storeu_si256((__m256i *)&planes[0][(size_t)row * linesize[0] + col],
                        in_column_order(_mm256_packus_epi16(y[0], y[1])));
    _mm256_storeu_si256((__m256i *)&planes[0][(size_t)(row + 1) * linesize[0] + col],
                        in_column_order(_mm256_packus_epi16(y[2], y[3])));
    __m256i ar = block_average16(_mm256_add_epi16(r[0], r[2]), _mm256_add_epi16(r[1], r[3]));
    __m256i ag = block_average16(_mm256_add_epi16(g[0], g[2]), _mm256_add_epi16(g[1], g[3]));
    __m256i ab = block_average16(_mm256_add_epi16(b[0], b[2]), _mm256_add_epi16(b[1], b[3]));
    __m256i u = _mm256_add_epi16(_mm256_srai_epi16(dot16(ar, ag, ab, -38, -74, 112), 8), _mm256_set1_epi16(128));
    __m256i v = _mm256_add_epi16(_mm256_srai_epi16(dot16(ar, ag, ab, 112, -94, -18), 8), _mm256_set1_epi16(128));
    store_chroma16(&planes[1][(size_t)(row / 2) * linesize[1] + col / 2], u);
    store_chroma16(&planes[2][(size_t)(row / 2) * linesize[2] + col / 2], v);
}

// 32 columns at a time, then 16 with SSE2, then 2.
AVX2 void rows_to_yuv_avx2(SDL_Surface *screen, int row, uint8_t *const planes[3], const int linesize[3])
{
    int col = 0;
    for (int wide = screen->w / 32 * 32; col < wide; col += 32)
        thirty_two_to_yuv(screen, col, row, planes, linesize);
    col = columns_to_yuv_sse2(screen, row, col, planes, linesize);
    blocks_to_yuv(screen, row, col, planes, linesize);
}
