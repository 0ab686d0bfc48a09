// Closing a window as a user does with its title bar's button or a task bar: the window manager
// is asked to close it (_NET_CLOSE_WINDOW), and sends the program its close request.
#pragma once
#include <string>

// `window` as xdotool prints it (a decimal id); false when the display cannot be opened.
bool ask_window_manager_to_close(const std::string &display, const std::string &window);
