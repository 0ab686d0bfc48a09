// A private Wayland compositor (weston) for the length of a test or a check.
#pragma once
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

// weston with its socket in a private runtime directory: on the X server `x_display` (its X11
// backend, a window as large as the screen, which gives it a seat), or headless when there is
// none. `error` is empty once it answers on its socket.
struct weston {
    temp_dir runtime;
    child_process process;
    std::string socket = "wayland-nuv", error;
    explicit weston(const std::string &x_display);
    ~weston() { process.stop(); }
    // What a client needs to find it.
    std::vector<std::string> client_env() const
    {
        return {"XDG_RUNTIME_DIR=" + runtime.path, "WAYLAND_DISPLAY=" + socket};
    }
};

bool have_weston(void);
