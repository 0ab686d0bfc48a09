// Seed: the rings' random seed as the capture, the page and the tests take it from text, and
// the whole numbers the capture's other options take.
#pragma once
#include <cstdint>

// Decimal digits only, no sign, spaces or exponent, at most `max`. False for anything else.
bool read_decimal_whole(const char *text, uint64_t max, uint64_t *value);
// The same, 0 to 4294967295.
bool read_seed(const char *text, uint32_t *seed);
