// Pairs of benchmarks compared as a ratio, with the target each ratio should meet.
#pragma once

struct bench_ratio {
    const char *name, *floor;
    double target;
};

extern const bench_ratio bench_ratios[];
extern const int bench_ratio_count;
