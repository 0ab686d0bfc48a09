// glibc's on_exit on Windows, by atexit: the handlers run at exit, the last registered first. The
// C runtime does not tell an exit handler the exit status: the handler is given 0, which is what
// the show exits with once its output is open (its failures come before).
#include "sound/sound_on_exit_windows.h"

#include <cstdlib>

constexpr int on_exit_slots = 4;
static void (*on_exit_handlers[on_exit_slots])(int, void *);
static void *on_exit_arguments[on_exit_slots];
static int on_exit_count;

static void run_one(void)
{
    int i = --on_exit_count;
    on_exit_handlers[i](0, on_exit_arguments[i]);
}

int on_exit(void (*handler)(int status, void *argument), void *argument)
{
    if (on_exit_count == on_exit_slots)
        return -1;
    on_exit_handlers[on_exit_count] = handler;
    on_exit_arguments[on_exit_count++] = argument;
    return atexit(run_one);
}
