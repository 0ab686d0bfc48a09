// Scale by repeat, the pass down: two (or four) rows' weighted sum to 8 bits, rounded half up as
// the library's bit-exact path does; plain loops, inlined into each path so that the compiler
// turns them into vectors of the width the path is built for.
#pragma once
#include <cstdint>

__attribute__((always_inline)) static inline void down_two(const int16_t *const *rows, const int *w, uint8_t *out, int n)
{
    const int16_t *a = rows[0], *b = rows[1];
    for (int x = 0; x < n; x++) {
        int v = ((1 << 18) + a[x] * w[0] + b[x] * w[1]) >> 19;
        out[x] = (uint8_t)(v > 255 ? 255 : v);
    }
}

__attribute__((always_inline)) static inline void down_four(const int16_t *const *rows, const int *w, uint8_t *out, int n)
{
    const int16_t *a = rows[0], *b = rows[1], *c = rows[2], *d = rows[3];
    for (int x = 0; x < n; x++) {
        int v = ((1 << 18) + a[x] * w[0] + b[x] * w[1] + c[x] * w[2] + d[x] * w[3]) >> 19;
        out[x] = (uint8_t)(v > 255 ? 255 : v);
    }
}

// More than four rows: a steep shrink, one tap at a time.
__attribute__((always_inline)) static inline void down_many(const int16_t *const *rows, const int *w, int size,
                                                            uint8_t *out, int n)
{
    for (int x = 0; x < n; x++) {
        int v = 1 << 18;
        for (int t = 0; t < size; t++)
            v += rows[t][x] * w[t];
        v >>= 19;
        out[x] = (uint8_t)(v > 255 ? 255 : v);
    }
}

__attribute__((always_inline)) static inline void down_rows(const int16_t *const *rows, const int *w, int size,
                                                            uint8_t *out, int n)
{
    if (size <= 2)
        down_two(rows, w, out, n);
    else if (size <= 4)
        down_four(rows, w, out, n);
    else
        down_many(rows, w, size, out, n);
}
