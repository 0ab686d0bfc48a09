// Cache flush where the processor family has none here: the benchmarks run warm only.
#include "bench/cache_flush.h"

bool cache_flush_available(void) { return false; }

void flush_from_caches(const uint8_t *, size_t) {}
