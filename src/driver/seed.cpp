// Seed: read digit by digit, refused once past 32 bits.
#include "driver/seed.h"

bool read_seed(const char *text, uint32_t *seed)
{
    uint64_t value = 0;
    if (!text || !*text)
        return false;
    for (const char *c = text; *c; c++) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + (uint64_t)(*c - '0');
        if (value > UINT32_MAX)
            return false;
    }
    *seed = (uint32_t)value;
    return true;
}
