// Capture arguments: the command line read into capture options, every value checked.
#pragma once
#include "capture/capture.h"

enum arguments_result { arguments_ok, arguments_help, arguments_version, arguments_bad };

// A bad argument prints one line naming it to standard error.
arguments_result read_capture_arguments(int argc, char **argv, capture_options *options);
void print_capture_usage(FILE *out);
