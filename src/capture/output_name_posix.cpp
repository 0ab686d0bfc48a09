// Output names on POSIX: a name is any bytes but "/" and NUL, and a command line holds no NUL,
// so no name is refused here; what the folder itself refuses is told when the output is claimed.
#include "capture/output_name.h"

std::string output_name_fault(const std::string &) { return ""; }
