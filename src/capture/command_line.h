// The command line as UTF-8 text, whatever the system's code page. POSIX: command_line_posix.cpp
// (argv as it comes); Windows: command_line_windows.cpp (the wide command line, converted).
#pragma once
#include <string>
#include <vector>

std::vector<std::string> command_line_utf8(int argc, char **argv);
