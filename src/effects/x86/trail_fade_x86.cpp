// Trail fade on x86: the portable loop compiled again for AVX2 and for AVX-512, the widest the
// CPU has chosen.
#include "effects/trail_fade.h"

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

__attribute__((target("avx2"))) static void fade_pixels_avx2(uint16_t *pixels, size_t count)
{
    fade_aligned(pixels, count);
}

__attribute__((target("avx512bw,prefer-vector-width=512"))) static void fade_pixels_avx512(uint16_t *pixels,
                                                                                         size_t count)
{
    fade_aligned(pixels, count);
}

void fade_pixels_options_cpu(std::vector<trail_fade_option> *widest_first)
{
    __builtin_cpu_init();  // the choice is made while the program's globals are set up
    if (__builtin_cpu_supports("avx512bw"))
        widest_first->push_back({"avx512", fade_pixels_avx512});
    if (__builtin_cpu_supports("avx2"))
        widest_first->push_back({"avx2", fade_pixels_avx2});
}
