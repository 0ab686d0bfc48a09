// Seed: whole numbers read digit by digit, refused once past their bound (which stops the
// count before it can overflow).
#include "driver/seed.h"

bool read_decimal_whole(const char *text, uint64_t max, uint64_t *value)
{
    uint64_t read = 0;
    if (!text || !*text)
        return false;
    for (const char *c = text; *c; c++) {
        if (*c < '0' || *c > '9')
            return false;
        read = read * 10 + (uint64_t)(*c - '0');
        if (read > max)
            return false;
    }
    *value = read;
    return true;
}

bool read_seed(const char *text, uint32_t *seed)
{
    uint64_t value = 0;
    if (!read_decimal_whole(text, UINT32_MAX, &value))
        return false;
    *seed = (uint32_t)value;
    return true;
}
