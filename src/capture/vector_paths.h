// The capture's operations that run on vectors: a table of paths, the portable code that every
// processor builds and, in a processor family's folder, one set for each wider vector unit.
// The widest set this CPU runs is chosen when the program starts; every set gives the same bytes.
#pragma once
#include <vector>

#include "capture/convert.h"
#include "capture/scale_repeat.h"

struct capture_path_set {
    const char *name;
    rows_to_yuv_path rows_to_yuv;  // screen conversion, two rows
    across_path filter_across;     // scale by repeat, a row across
    down_path filter_down;         // scale by repeat, rows down
};

// Every set this CPU runs, widest first, the portable one last.
std::vector<capture_path_set> capture_path_sets(void);
// The set the capture calls: the first of those; tests set it to compare the paths.
extern capture_path_set capture_paths;

// Adds the sets of the processor family the program is built for (x86/vector_paths_x86.cpp, or
// vector_paths_none.cpp where there are none), widest first, those this CPU runs.
void capture_path_sets_cpu(std::vector<capture_path_set> *widest_first);
