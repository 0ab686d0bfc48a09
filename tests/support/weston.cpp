// weston started on a private runtime directory, ready once its socket answers.
#include "support/weston.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "support/waiting.h"

// Launches the compositor with its output going to a log, then polls by connecting to its socket
// until a connection succeeds or the process exits; on failure the log's text becomes part of the
// error.
static bool socket_answers(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bool answered = fd >= 0 && connect(fd, (sockaddr *)&address, sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return answered;
}

weston::weston(const std::string &x_display)
{
    std::string log = runtime.file("weston.log");
    process_options options;
    options.env = {"XDG_RUNTIME_DIR=" + runtime.path};
    options.unset = {"WAYLAND_DISPLAY"};
    if (!x_display.empty())
        options.env.push_back("DISPLAY=" + x_display);
    options.out = log;
    options.err_to_out = true;
    options.search_path = true;
    std::string backend = x_display.empty() ? "--backend=headless-backend.so" : "--backend=x11-backend.so";
    process.start({"weston", backend, "--socket=wayland-nuv", "--idle-time=0", "--width=1024", "--height=768"},
                  options);
    // An early exit also ends the wait, so a failed start does not cost the whole deadline; the
    // check below then tells exit from answer.
    bool answers = wait_for([&] { return !process.running() || socket_answers(runtime.file(socket)); });
    if (!answers || !process.running())
        error = "weston did not answer on its socket (scripts/install-deps.sh tests installs it): " + read_bytes(log);
}

// The shell's command -v looks weston up on PATH without running it; status 0 means found.
bool have_weston(void) { return run_program({"/bin/sh", "-c", "command -v weston"}, {}, "").status == 0; }
