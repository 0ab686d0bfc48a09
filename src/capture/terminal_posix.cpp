// Terminal on POSIX: standard error is a tty; its width is asked again after each SIGWINCH.
#include "capture/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

static volatile sig_atomic_t terminal_resized = 1;  // the width has not been asked yet
static int terminal_columns;

static void on_resize(int) { terminal_resized = 1; }

bool stderr_is_terminal(void)
{
    if (!isatty(STDERR_FILENO))
        return false;
    struct sigaction action = {};
    action.sa_handler = on_resize;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);
    return true;
}

int stderr_terminal_columns(void)
{
    if (terminal_resized) {
        terminal_resized = 0;
        struct winsize size = {};
        terminal_columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    }
    return terminal_columns;
}
