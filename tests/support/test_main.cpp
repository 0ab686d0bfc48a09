// The tests' entry point, in place of GoogleTest's own: the tests run, and the program ends as
// the show does (driver/program_end.h), without waiting for an audio output that does not answer.
#include <gtest/gtest.h>

#include "driver/program_end.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    return end_program(RUN_ALL_TESTS());
}
