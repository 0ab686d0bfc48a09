// Trail fade: the one integer operation a pixel that the sine trail ends each call with, built
// once for the baseline CPU and once for each wider vector unit, the widest present chosen.
#include "effects/trail_fade.h"

#include <cstdint>

static void fade_pixels_first(uint16_t *pixels, size_t count);
trail_fade_path fade_pixels = fade_pixels_first;

static inline uint16_t faded(uint16_t pixel) { return (uint16_t)(pixel - (pixel > 1)); }

void fade_pixels_portable(uint16_t *pixels, size_t count)
{
    for (size_t i = 0; i < count; i++)
        pixels[i] = faded(pixels[i]);
}

#ifdef TRAIL_FADE_WIDE
// Single elements up to a 64-byte boundary, then an aligned body that the compiler turns into
// vectors of the width the calling function is built for: a vector never splits a cache line.
__attribute__((always_inline)) static inline void fade_aligned(uint16_t *pixels, size_t count)
{
    size_t head = ((uintptr_t)pixels & 1) ? count : (size_t)((64 - ((uintptr_t)pixels & 63)) & 63) / 2;
    if (head > count)
        head = count;
    for (size_t i = 0; i < head; i++)
        pixels[i] = faded(pixels[i]);
    uint16_t *body = (uint16_t *)__builtin_assume_aligned(pixels + head, 64);
    for (size_t i = 0; i < count - head; i++)
        body[i] = faded(body[i]);
}

__attribute__((target("avx2"))) void fade_pixels_avx2(uint16_t *pixels, size_t count)
{
    fade_aligned(pixels, count);
}

__attribute__((target("avx512bw,prefer-vector-width=512"))) void fade_pixels_avx512(uint16_t *pixels,
                                                                                  size_t count)
{
    fade_aligned(pixels, count);
}
#endif

trail_fade_path widest_fade_pixels(void)
{
#ifdef TRAIL_FADE_WIDE
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw"))
        return fade_pixels_avx512;
    if (__builtin_cpu_supports("avx2"))
        return fade_pixels_avx2;
#endif
    return fade_pixels_portable;
}

static void fade_pixels_first(uint16_t *pixels, size_t count)
{
    fade_pixels = widest_fade_pixels();
    fade_pixels(pixels, count);
}
