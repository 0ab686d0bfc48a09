// Bitmap files on disk: opened without waiting and kept only when regular (or a link to one),
// so a FIFO or a device can never stall the show; the header is checked on the open file, so
// what is checked is what is loaded, its header as settled.
#include "platform/bitmap_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/bitmap_check.h"

// The header read lands in head, its size in head_size.
FILE *open_checked_bitmap(const char *path, uint8_t head[bitmap_header_bytes], size_t *head_size)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    ssize_t got = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = pread(fd, head, bitmap_header_bytes, 0);
    FILE *file = nullptr;
    *head_size = got > 0 ? (size_t)got : 0;
    if (got >= 0 && bitmap_is_loadable(head, (size_t)got, (int64_t)info.st_size))
        file = fdopen(fd, "rb");
    if (!file)
        close(fd);
    return file;
}
