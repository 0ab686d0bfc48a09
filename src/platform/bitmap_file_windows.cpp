// Bitmap files on Windows: the path's UTF-8 taken as such, only a regular file kept, and the
// header checked on the open file, so what is checked is what is loaded, its header as settled.
#include "platform/bitmap_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/bitmap_check.h"
#include "platform/wide_path.h"

// The header read lands in head, its size in head_size.
FILE *open_checked_bitmap(const char *path, uint8_t head[bitmap_header_bytes], size_t *head_size)
{
    std::wstring wide = wide_path(path);
    int fd = wide.empty() ? -1 : _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
        return nullptr;
    struct _stat64 info;
    int got = -1;
    if (_fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG) {
        got = _read(fd, head, bitmap_header_bytes);
        if (_lseeki64(fd, 0, SEEK_SET) != 0)
            got = -1;
    }
    FILE *file = nullptr;
    *head_size = got > 0 ? (size_t)got : 0;
    if (got >= 0 && bitmap_is_loadable(head, (size_t)got, (int64_t)info.st_size))
        file = _fdopen(fd, "rb");
    if (!file)
        _close(fd);
    return file;
}
