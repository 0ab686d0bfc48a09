// Start folder on Windows, where the release unpacks the program beside its data/: a double
// click starts it there; from elsewhere, when the working folder's data/ holds none of the
// show's files (or there is none), it moves to the program's folder, whatever letters that
// folder's name has.
#include "platform/start_folder.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "media/data_files.h"
#include "platform/wide_path.h"

static bool has_show_data(void)
{
    for (const char *name : show_data_files) {
        std::wstring file = wide_path((std::string(show_data_folder) + "\\" + name).c_str());
        DWORD kind = GetFileAttributesW(file.c_str());
        if (kind != INVALID_FILE_ATTRIBUTES && !(kind & FILE_ATTRIBUTE_DIRECTORY))
            return true;
    }
    return false;
}

void choose_start_folder(void)
{
    if (has_show_data())
        return;
    static wchar_t program[32768];  // the longest path Windows has
    DWORD length = GetModuleFileNameW(nullptr, program, sizeof program / sizeof program[0]);
    if (length == 0 || length >= sizeof program / sizeof program[0])
        return;
    wchar_t *last = wcsrchr(program, L'\\');
    if (!last)
        return;
    *last = L'\0';
    SetCurrentDirectoryW(program);
}
