// Data places on Windows: UTF-8 paths through the wide calls, and the data/ that the release
// unpacks beside nuvcapture.exe, wherever it is started from.
#include "capture/data_places.h"

#include <windows.h>

#include <cerrno>

#include "media/data_files.h"
#include "platform/wide_path.h"

bool path_is_folder(const std::string &path)
{
    std::wstring wide = wide_path(path.c_str());
    DWORD kind = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    if (kind == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        bool not_utf8 = wide.empty() && !path.empty();  // "" names nothing, as stat("") finds
        errno = not_utf8 ? EILSEQ : error == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return false;
    }
    if (kind & FILE_ATTRIBUTE_DIRECTORY)
        return true;
    errno = ENOTDIR;
    return false;
}

data_place installed_data_place(void)
{
    static wchar_t program[32768];  // the longest path Windows has
    constexpr DWORD room = sizeof program / sizeof program[0];
    DWORD length = GetModuleFileNameW(nullptr, program, room);
    wchar_t *last = length == 0 || length >= room ? nullptr : wcsrchr(program, L'\\');
    if (!last)
        return {"", "", "none beside nuvcapture.exe"};
    *(last + 1) = L'\0';
    std::string folder = utf8_path(program) + show_data_folder;
    return {folder, folder + " (beside nuvcapture.exe)", "none beside nuvcapture.exe at " + folder};
}
