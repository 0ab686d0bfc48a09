// At exit on Windows, whose C runtime does not tell an exit handler the status: the handler is
// told 0. The show releases its output itself before it returns, so it never gets this far.
#include <cstdlib>

#include "sound/sound_internal.h"

static void (*exit_handler)(int status);

static void run_exit_handler(void) { exit_handler(0); }

void sound_on_exit(void (*handler)(int status))
{
    exit_handler = handler;
    atexit(run_exit_handler);
}
