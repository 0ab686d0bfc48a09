// Stop requests on Windows: the console's Ctrl-C and Ctrl-Break stop the capture as SIGINT does
// on POSIX (exit 130); the console closing, a log-off or a shut-down as SIGTERM (exit 143).
#include "capture/stop_requests.h"

#include <windows.h>

#include <csignal>

#include "capture/capture.h"

// Runs on a thread of its own. For a closing console the process ends when this returns, so it
// waits there: the capture removes its files and exits, within the seconds Windows allows.
static BOOL WINAPI on_console_event(DWORD event)
{
    bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    capture_stop_signal = closing ? SIGTERM : SIGINT;
    if (closing)
        Sleep(INFINITE);
    return TRUE;
}

static void on_stop_signal(int) { capture_stop_signal = SIGINT; }

// The C runtime's SIGINT taken first: SDL, which takes SIGINT for its quit event where none is
// set, then leaves it be, and the runtime's own console handler is registered before this one,
// which Windows calls first (the last registered).
void catch_stop_requests(void)
{
    signal(SIGINT, on_stop_signal);
    signal(SIGBREAK, on_stop_signal);
    SetConsoleCtrlHandler(nullptr, FALSE);  // Ctrl-C heard even if the parent ignored it
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

std::string stop_request_fault(int, const std::string &) { return ""; }

const char *stop_request_name(int request) { return request == SIGINT ? "Ctrl-C" : "the console closing"; }
