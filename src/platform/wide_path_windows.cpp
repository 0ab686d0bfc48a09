// Windows paths: UTF-8 to UTF-16 and back, invalid sequences refused rather than replaced, so
// that a name is never quietly another one.
#include "platform/wide_path.h"

#include <windows.h>

std::wstring wide_path(const char *utf8)
{
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (count <= 0)
        return L"";
    std::wstring wide((size_t)count, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), count);
    wide.resize((size_t)count - 1);
    return wide;
}

std::string utf8_path(const wchar_t *wide)
{
    int count = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return "";
    std::string utf8((size_t)count, '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, utf8.data(), count, nullptr, nullptr);
    utf8.resize((size_t)count - 1);
    return utf8;
}
