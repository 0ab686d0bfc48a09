// The C library's random source as the native show's C library (glibc) defines it, so that the
// web and Windows builds draw the same ring rates from the same seed.
#pragma once
#include <cstdint>

void glibc_srand(unsigned seed);
int glibc_rand(void);  // 0..2^31-1
