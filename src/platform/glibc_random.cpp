// glibc's rand: an additive feedback generator over 34 words, r[i] = r[i-31] + r[i-3] mod 2^32,
// seeded by a multiplicative congruential sequence mod 2^31 - 1 and run 310 steps before the
// first draw, each draw being the word shifted right by one. Emscripten's C library and Windows'
// runtime draw differently, so those builds take their rand and srand from here
// (libc_random_glibc.cpp).
#include "platform/glibc_random.h"

constexpr int random_words = 34;
constexpr int random_lag_long = 31, random_lag_short = 3;
constexpr int random_warm_up = 310;

static uint32_t random_ring[random_words];
static int random_next;  // index of the word the next draw replaces

static uint32_t step(void)
{
    int i = random_next;
    uint32_t word = random_ring[(i + random_words - random_lag_long) % random_words] +
                    random_ring[(i + random_words - random_lag_short) % random_words];
    random_ring[i] = word;
    random_next = (i + 1) % random_words;
    return word;
}

void glibc_srand(unsigned seed)
{
    int32_t r[random_words];
    r[0] = seed == 0 ? 1 : (int32_t)seed;  // 0 would give a ring of zeros
    for (int i = 1; i < random_lag_long; i++) {
        int64_t next = (16807LL * r[i - 1]) % 2147483647;
        r[i] = (int32_t)(next < 0 ? next + 2147483647 : next);
    }
    for (int i = random_lag_long; i < random_words; i++)
        r[i] = r[i - random_lag_long];
    for (int i = 0; i < random_words; i++)
        random_ring[i] = (uint32_t)r[i];
    random_next = 0;
    for (int i = 0; i < random_warm_up; i++)
        step();
}

int glibc_rand(void) { return (int)(step() >> 1); }
