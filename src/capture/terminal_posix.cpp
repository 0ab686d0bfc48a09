// Terminal on POSIX: standard error is a tty.
#include "capture/terminal.h"

#include <unistd.h>

bool stderr_is_terminal(void) { return isatty(STDERR_FILENO); }
