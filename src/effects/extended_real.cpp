// Extended precision in software: every operation works on a wide enough integer that only the
// final rounding to 64 significant bits loses anything (or, past its width, a sticky bit says so).
#include "effects/extended_real.h"

typedef unsigned __int128 wide;

static int width_of(wide bits)
{
    uint64_t high = (uint64_t)(bits >> 64);
    return high ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll((uint64_t)bits);
}

// bits x 2^exponent, and a sticky bit for whatever nonzero lies below bits (only where bits are
// wider than 64): rounded to 64 significant bits, to nearest, ties to even.
static extended_real rounded(bool negative, int32_t exponent, wide bits, bool sticky)
{
    if (bits == 0)
        return {false, 0, 0};
    int width = width_of(bits);
    if (width <= 64)
        return {negative, exponent - (64 - width), (uint64_t)bits << (64 - width)};
    int drop = width - 64;
    wide kept = bits >> drop, rest = bits & (((wide)1 << drop) - 1), half = (wide)1 << (drop - 1);
    if (rest > half || (rest == half && (sticky || (kept & 1))))
        kept++;
    exponent += drop;
    if (kept >> 64) {  // rounded up to 2^64: one bit wider, exactly
        kept >>= 1;
        exponent++;
    }
    return {negative, exponent, (uint64_t)kept};
}

extended_real extended_from_int(int32_t value)
{
    return rounded(value < 0, 0, (wide)(value < 0 ? -(int64_t)value : value), false);
}

// 96 bits of shift keep at least 65 bits in the quotient of 32-bit integers.
extended_real extended_quotient(int32_t dividend, int32_t divisor)
{
    wide a = (wide)(dividend < 0 ? -(int64_t)dividend : dividend) << 96;
    wide b = (wide)(divisor < 0 ? -(int64_t)divisor : divisor);
    return rounded((dividend < 0) != (divisor < 0), -96, a / b, a % b != 0);
}

static bool smaller(extended_real a, extended_real b)
{
    return a.significand == 0 || (b.significand != 0 && (a.exponent < b.exponent ||
                                  (a.exponent == b.exponent && a.significand < b.significand)));
}

// Both significands 63 bits up in a 127-bit frame: a distance of up to 63 bits is exact, and past
// it the smaller one lies below the rounding position by more than it can move the larger one.
extended_real extended_sum(extended_real a, extended_real b)
{
    if (smaller(a, b)) {
        extended_real t = a;
        a = b;
        b = t;
    }
    if (b.significand == 0)
        return a;
    wide big = (wide)a.significand << 63, small = (wide)b.significand << 63;
    int64_t distance = (int64_t)a.exponent - b.exponent;
    bool sticky = false;
    if (distance >= 127) {
        sticky = true;
        small = 0;
    } else if (distance > 0) {
        sticky = (small & (((wide)1 << distance) - 1)) != 0;
        small >>= distance;
    }
    if (a.negative == b.negative)
        return rounded(a.negative, a.exponent - 63, big + small, sticky);
    // The true smaller value lies just above small when bits were lost: the difference just below.
    return rounded(a.negative, a.exponent - 63, big - small - sticky, sticky);
}

int64_t extended_truncated(extended_real value)
{
    if (value.significand == 0 || value.exponent <= -64)
        return 0;
    uint64_t magnitude = value.exponent < 0 ? value.significand >> -value.exponent : value.significand << value.exponent;
    return value.negative ? -(int64_t)magnitude : (int64_t)magnitude;
}
