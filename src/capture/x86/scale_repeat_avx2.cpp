// Scale by repeat with AVX2. Across: eight output samples at a time, each pair of a sample's
// taps (two neighbouring 16-bit samples) shuffled or gathered into one 32-bit word and multiplied
// by its pair of weights in one step; the same sums as the plain loop. Down: the plain loops
// compiled for AVX2, 32 bytes at a time.
#include <immintrin.h>

#include "capture/scale_down_rows.h"
#include "capture/x86/capture_x86.h"

__attribute__((target("avx2"))) void across_avx2(const int16_t *samples, const int32_t *first, const int32_t *pairs,
                                               int pair_count, int n, const across_blocks &blocks, int16_t *out)
{
    const __m256i most = _mm256_set1_epi32(32767), next_pair = _mm256_set1_epi32(2);
    int i = 0;
    for (int b = 0; i + 8 <= n; i += 8, b++) {
        __m256i sum = _mm256_setzero_si256();
        if (blocks.base[b] >= 0) {
            __m256i eight = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i *)(samples + blocks.base[b])));
            const uint8_t *shuffle = &blocks.shuffle[(size_t)b * pair_count * 32];
            for (int j = 0; j < pair_count; j++) {
                __m256i two = _mm256_shuffle_epi8(eight, _mm256_loadu_si256((const __m256i *)(shuffle + 32 * j)));
                __m256i weights = _mm256_loadu_si256((const __m256i *)(pairs + (size_t)j * n + i));
                sum = _mm256_add_epi32(sum, _mm256_madd_epi16(two, weights));
            }
        } else {
            __m256i at = _mm256_loadu_si256((const __m256i *)(first + i));
            for (int j = 0; j < pair_count; j++) {
                __m256i two = _mm256_i32gather_epi32((const int *)samples, at, 2);  // at counts 16-bit samples
                __m256i weights = _mm256_loadu_si256((const __m256i *)(pairs + (size_t)j * n + i));
                sum = _mm256_add_epi32(sum, _mm256_madd_epi16(two, weights));
                at = _mm256_add_epi32(at, next_pair);
            }
        }
        sum = _mm256_min_epi32(_mm256_srai_epi32(sum, 13), most);
        __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        _mm_storeu_si128((__m128i *)(out + i), packed);
    }
    across_one_by_one(samples, first, pairs, pair_count, n, i, out);
}

__attribute__((target("avx2"))) void down_avx2(const int16_t *const *rows, const int *w, int size, uint8_t *out, int n)
{
    down_rows(rows, w, size, out, n);
}
