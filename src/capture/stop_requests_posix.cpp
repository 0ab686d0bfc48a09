// Stop requests on POSIX: Ctrl-C, SIGTERM and a closed terminal stop the capture (exit 128 + the
// signal); a file-size limit or standard error's reader gone (SIGXFSZ, SIGPIPE) end it the same
// way, as a write error (the write itself fails with EFBIG or EPIPE instead of the process dying).
#include "capture/stop_requests.h"

#include <csignal>
#include <cstring>

#include "capture/capture.h"

static void on_stop_signal(int signal) { capture_stop_signal = signal; }

void catch_stop_requests(void)
{
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
        sigaction(signal, &action, nullptr);
}

std::string stop_request_fault(int request, const std::string &output_name)
{
    if (request == SIGPIPE)  // standard error's reader is gone: a write error, not a stop
        return std::string("cannot write to standard error: ") + strerror(EPIPE);
    if (request == SIGXFSZ)
        return "cannot write " + output_name + ": " + strerror(EFBIG);
    return "";
}

const char *stop_request_name(int request)
{
    return request == SIGINT ? "SIGINT (Ctrl-C)" : request == SIGTERM ? "SIGTERM" : request == SIGHUP ? "SIGHUP" : "a signal";
}
