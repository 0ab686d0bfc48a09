// Output folder on Windows: the folder held open without delete sharing, so that it cannot be
// moved or renamed while the capture writes in it; names are UTF-8, taken to the wide calls.
#include "capture/output_folder.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <random>
#include <vector>

#include "platform/wide_path.h"

const char folder_separators[] = "/\\:";

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The folders held, by the number folder_open gave: the handle and the path names are made from.
struct held_folder {
    HANDLE handle;
    std::wstring path;  // ends with a separator, or is empty for the working folder
};
static std::vector<held_folder> output_folders;

static int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    default:
        return EIO;
    }
}

static int failure(void)
{
    errno = errno_of(GetLastError());
    return -1;
}

static std::wstring in_folder(int folder, const std::string &name)
{
    return output_folders[(size_t)folder].path + wide_path(name.c_str());
}

int folder_open(const std::string &folder)
{
    std::wstring path = folder.empty() ? L"." : wide_path(folder.c_str());
    if (path.empty()) {
        errno = EILSEQ;  // not UTF-8
        return -1;
    }
    HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failure();
    for (size_t i = 0; i < output_folders.size(); i++)
        if (output_folders[i].handle == INVALID_HANDLE_VALUE) {
            output_folders[i] = {handle, folder.empty() ? L"" : path};
            return (int)i;
        }
    output_folders.push_back({handle, folder.empty() ? L"" : path});
    return (int)output_folders.size() - 1;
}

void folder_close(int folder)
{
    if (folder < 0)
        return;
    CloseHandle(output_folders[(size_t)folder].handle);
    output_folders[(size_t)folder].handle = INVALID_HANDLE_VALUE;
}

bool folder_entry(int folder, const std::string &name, bool *is_folder, bool *writable)
{
    DWORD kind = GetFileAttributesW(in_folder(folder, name).c_str());
    if (kind == INVALID_FILE_ATTRIBUTES) {
        failure();
        return false;
    }
    *is_folder = kind & FILE_ATTRIBUTE_DIRECTORY;
    *writable = !(kind & FILE_ATTRIBUTE_READONLY);
    if (!*writable)
        errno = EACCES;
    return true;
}

// A descriptor of the C runtime on the handle, in binary mode; the handle closed if none.
static int descriptor_of(HANDLE handle, int mode)
{
    if (handle == INVALID_HANDLE_VALUE)
        return failure();
    int fd = _open_osfhandle((intptr_t)handle, mode);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

int folder_make_temp(int folder, std::string *name)
{
    std::random_device entropy;
    std::mt19937 pick(entropy());
    for (int attempt = 0; attempt < temp_tries; attempt++) {
        *name = temp_file_name(pick);
        // CREATE_NEW: exclusive, so never another's. Shared for the second reading pass and
        // the rename while open.
        HANDLE handle = CreateFileW(in_folder(folder, *name).c_str(), GENERIC_READ | GENERIC_WRITE, share_all,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return descriptor_of(handle, _O_RDWR | _O_BINARY);
    }
    errno = EEXIST;
    return -1;
}

int folder_open_for_reading(int folder, const std::string &name)
{
    HANDLE handle = CreateFileW(in_folder(folder, name).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return descriptor_of(handle, _O_RDONLY | _O_BINARY);
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING fails on a taken name; either way the name
// holds the old file or the new one whole.
int folder_rename(int folder, const std::string &from, const std::string &to, bool replace)
{
    DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (MoveFileExW(in_folder(folder, from).c_str(), in_folder(folder, to).c_str(), flags))
        return 0;
    return failure();
}

int folder_remove(int folder, const std::string &name)
{
    return DeleteFileW(in_folder(folder, name).c_str()) ? 0 : failure();
}

// The C runtime's calls take at most 2^31 - 1 bytes at once.
int64_t file_write(int fd, const void *bytes, size_t size)
{
    return _write(fd, bytes, size > INT32_MAX ? INT32_MAX : (unsigned)size);
}

int64_t file_read(int fd, void *bytes, size_t size)
{
    return _read(fd, bytes, size > INT32_MAX ? INT32_MAX : (unsigned)size);
}

int64_t file_seek(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }

int file_close(int fd) { return _close(fd); }

// A file name that is a device (NUL, CON) is the reserved names' check, with the name's own.
const char *folder_entry_not_a_file(int, const std::string &) { return nullptr; }
