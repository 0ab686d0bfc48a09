// Cache flush: a block's cache lines written back to memory and dropped from every cache, so
// that the next reads of it come from memory, as the ring map's do between the show's frames.
#pragma once
#include <cstddef>
#include <cstdint>

// False where the processor family has no flush here (cache_flush_none.cpp): no cold runs then.
bool cache_flush_available(void);
void flush_from_caches(const uint8_t *block, size_t bytes);
