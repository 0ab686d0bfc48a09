// The capture's table of vector paths: the portable set, after the wider ones this CPU runs.
#include "capture/vector_paths.h"

std::vector<capture_path_set> capture_path_sets(void)
{
    std::vector<capture_path_set> sets;
    capture_path_sets_cpu(&sets);
    sets.push_back({"portable", rows_to_yuv_portable, across_portable, down_portable});
    return sets;
}

// Chosen before main, so before any band's thread reads it.
capture_path_set capture_paths = capture_path_sets().front();
