// Cache flush on x86: CLFLUSH on every 64-byte line, then a fence so the flushes are done.
#include <immintrin.h>

#include "bench/cache_flush.h"

bool cache_flush_available(void) { return true; }

void flush_from_caches(const uint8_t *block, size_t bytes)
{
    for (size_t at = 0; at < bytes; at += 64)
        _mm_clflush(block + at);
    _mm_mfence();
}
