// Scale taps: a resample's weights, each output sample a weighted sum of a few neighbouring
// source samples, computed as libswscale computes its bilinear filter, so as to give its bytes.
#pragma once
#include <cstdint>
#include <vector>

struct scale_taps {
    int size = 0;                 // taps an output sample
    std::vector<int32_t> first;   // each output sample's first source sample
    std::vector<int16_t> weight;  // size a sample, summing to about one
};

// src samples to dst: the library's filter for SWS_BILINEAR | SWS_BITEXACT, with its step
// (16.16 fixed point), its sample centres (1/256 of a sample), its one (1 << 14 across, 1 << 12
// down) and the tap count's alignment for the CPU (x86: 4 across, 2 down). False for a filter
// too long to be worth it.
bool library_taps(int src, int dst, int64_t step, int src_pos, int dst_pos, int one, int align, scale_taps *taps);

// The same sums over source samples that repeat: source sample i is sample sample_of[i] (never
// decreasing) of samples; weights on one sample add up, exactly, as integers.
void collapse_taps(const scale_taps &taps, const std::vector<int> &sample_of, int samples, scale_taps *out);
