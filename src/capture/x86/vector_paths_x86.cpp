// The capture's x86 sets: AVX2 throughout where the CPU has it; else SSE2 for the screen
// conversion (every x86-64 CPU has it), with the portable loops for the scale.
#include "capture/x86/capture_x86.h"

void capture_path_sets_cpu(std::vector<capture_path_set> *widest_first)
{
    __builtin_cpu_init();  // the choice is made while the program's globals are set up
    if (__builtin_cpu_supports("avx2"))
        widest_first->push_back({"avx2", rows_to_yuv_avx2, across_avx2, down_avx2});
    if (__builtin_cpu_supports("sse2"))
        widest_first->push_back({"sse2", rows_to_yuv_sse2, across_portable, down_portable});
}
