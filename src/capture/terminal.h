// Terminal: whether standard error is one the progress bar can redraw in place (a carriage
// return and an erase to the line's end). POSIX: terminal_posix.cpp; Windows: terminal_windows.cpp.
#pragma once

bool stderr_is_terminal(void);
