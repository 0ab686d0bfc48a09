// The music file on Windows: the path's UTF-8 taken as such (the show's folder may have any
// name), and reads at an offset through ReadFile, which leaves no shared position to race on.
#include "sound/sound_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>

static std::wstring wide_path(const char *path)
{
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (count <= 0)
        return L"";
    std::wstring wide((size_t)count, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), count);
    wide.resize((size_t)count - 1);
    return wide;
}

// Only a regular file: a folder or a device under the music's name is no music.
int sound_file_open(const char *path)
{
    std::wstring wide = wide_path(path);
    if (wide.empty())
        return -1;
    int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
        return -1;
    struct _stat64 info;
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        return -1;
    }
    return fd;
}

int64_t sound_file_size(int fd)
{
    struct _stat64 info;
    return _fstat64(fd, &info) == 0 ? (int64_t)info.st_size : -1;
}

static int64_t read_once_at(HANDLE file, void *into, int64_t bytes, int64_t at)
{
    OVERLAPPED where = {};
    where.Offset = (DWORD)((uint64_t)at & 0xffffffffu);
    where.OffsetHigh = (DWORD)((uint64_t)at >> 32);
    DWORD want = bytes > 0x40000000 ? 0x40000000 : (DWORD)bytes, got = 0;
    if (!ReadFile(file, into, want, &got, &where))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

int64_t sound_file_read_at(int fd, void *into, int64_t bytes, int64_t at)
{
    HANDLE file = (HANDLE)_get_osfhandle(fd);
    if (file == INVALID_HANDLE_VALUE || at < 0)
        return -1;
    int64_t done = 0;
    while (done < bytes) {
        int64_t got = read_once_at(file, (char *)into + done, bytes - done, at + done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void sound_file_close(int fd) { _close(fd); }
