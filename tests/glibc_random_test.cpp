// The web and Windows builds' random source draws what the native C library draws, seed for seed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/glibc_random.h"

TEST(glibc_random, draws_the_native_c_library_sequence_for_every_seed_tried)
{
    for (unsigned seed : {0u, 1u, 2u, 4242u, 1765800000u, 2147483647u, 2147483648u, 4294967295u}) {
        srand(seed);
        glibc_srand(seed);
        for (int i = 0; i < 1000; i++)
            ASSERT_EQ(glibc_rand(), rand()) << "seed " << seed << " draw " << i;
    }
}
