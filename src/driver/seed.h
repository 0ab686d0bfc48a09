// Seed: the rings' random seed as the capture, the page and the tests take it from text.
#pragma once
#include <cstdint>

// Decimal digits only, no sign, spaces or exponent: 0 to 4294967295. False for anything else.
bool read_seed(const char *text, uint32_t *seed);
