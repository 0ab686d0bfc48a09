// nuvcapture: renders the show offline into a video file and its music, frame-perfect.
#include <csignal>
#include <cstdio>

#include "capture/arguments.h"
#include "capture/capture.h"

static void on_stop_signal(int signal) { capture_stop_signal = signal; }

// Ctrl-C, SIGTERM and a closed terminal stop the capture after the current frame. A file-size
// limit or standard error's reader gone (SIGXFSZ, SIGPIPE) end it the same way, as a write error
// (the write itself fails with EFBIG or EPIPE instead of the process dying).
static void catch_stop_signals(void)
{
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
        sigaction(signal, &action, nullptr);
}

int main(int argc, char **argv)
{
    capture_options options;
    switch (read_capture_arguments(argc, argv, &options)) {
    case arguments_help:
        print_capture_usage(stdout);
        return 0;
    case arguments_version:
        printf("nuvcapture %s\n", NUVDEMO_VERSION);
        return 0;
    case arguments_bad:
        return 2;
    case arguments_ok:
        break;
    }
    catch_stop_signals();
    return run_capture(options);
}
