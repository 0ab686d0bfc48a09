// The window manager's close request (EWMH's _NET_CLOSE_WINDOW), sent to the root window where
// the window manager listens, as pagers and task bars send it.
#include "support/window_close.h"

#include <X11/Xlib.h>

#include <cstdlib>

bool ask_window_manager_to_close(const std::string &display, const std::string &window)
{
    Display *x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    XEvent close = {};
    close.xclient.type = ClientMessage;
    close.xclient.window = (Window)strtoul(window.c_str(), nullptr, 10);
    close.xclient.message_type = XInternAtom(x, "_NET_CLOSE_WINDOW", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = CurrentTime;
    close.xclient.data.l[1] = 2;  // source: a pager, as a user's own action
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &close);
    XCloseDisplay(x);  // flushes the request
    return true;
}
