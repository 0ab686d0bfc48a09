// At exit on glibc: the handler is told the status the program exits with.
#include <cstdlib>

#include "sound/sound_internal.h"

static void (*exit_handler)(int status);

static void run_exit_handler(int status, void *) { exit_handler(status); }

void sound_on_exit(void (*handler)(int status))
{
    exit_handler = handler;
    on_exit(run_exit_handler, nullptr);
}
