// Terminal: whether standard error is one the progress bar can redraw in place (a carriage
// return and an erase to the line's end), and how wide it is. POSIX: terminal_posix.cpp;
// Windows: terminal_windows.cpp.
#pragma once

bool stderr_is_terminal(void);
// Columns of standard error's terminal as it is now (a window resized since is followed), 0 when
// it does not say.
int stderr_terminal_columns(void);
