// The command line on Windows: argv comes in the system's code page, where a file name's other
// letters turn to "?"; the wide command line has them all.
#include "capture/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/wide_path.h"

std::vector<std::string> command_line_utf8(int argc, char **argv)
{
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; i++)
        arguments.push_back(utf8_path(wide[i]));
    LocalFree(wide);
    return arguments;
}
