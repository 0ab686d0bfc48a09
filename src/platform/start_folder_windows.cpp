// Start folder on Windows, where the release unpacks the program beside its data/: a double
// click starts it there; from elsewhere, when the working folder has no data/, it moves to the
// program's folder, whatever letters that folder's name has.
#include "platform/start_folder.h"

#include <windows.h>

#include <cwchar>

static bool has_data_folder(void)
{
    DWORD kind = GetFileAttributesW(L"data");
    return kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DIRECTORY);
}

void choose_start_folder(void)
{
    if (has_data_folder())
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
