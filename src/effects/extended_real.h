// Extended precision in software: reals with a 64-bit significand, each result rounded to
// nearest, ties to even, as an x87 unit rounds its long double. The same bits on every processor:
// elsewhere long double is wider (binary128 on arm64 and in the browser) or only a double.
#pragma once
#include <cstdint>

struct extended_real {
    bool negative;
    int32_t exponent;      // the value is significand x 2^exponent
    uint64_t significand;  // its top bit set; 0 for zero (which is never negative)
};

extended_real extended_from_int(int32_t value);
extended_real extended_quotient(int32_t dividend, int32_t divisor);  // divisor not 0
extended_real extended_sum(extended_real a, extended_real b);
int64_t extended_truncated(extended_real value);  // toward zero; |value| below 2^63
