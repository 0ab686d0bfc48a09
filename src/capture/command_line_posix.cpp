// The command line on POSIX: the bytes of argv, which name files as they are.
#include "capture/command_line.h"

std::vector<std::string> command_line_utf8(int argc, char **argv) { return {argv, argv + argc}; }
