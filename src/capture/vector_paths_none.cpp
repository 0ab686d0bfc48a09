// The capture on a processor family without paths of its own: the portable set alone, which
// the compiler vectorises for the family's baseline.
#include "capture/vector_paths.h"

void capture_path_sets_cpu(std::vector<capture_path_set> *) {}
