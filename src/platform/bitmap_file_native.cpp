// Bitmap files on disk: opened without waiting and kept only when regular (or a link to one),
// so a FIFO or a device can never stall the show; the header is checked on the open file, so
// what is checked is what is loaded.
#include "platform/bitmap_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/bitmap_check.h"

static FILE *open_checked_bitmap(const char *path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    uint8_t head[bitmap_header_bytes];
    ssize_t got = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = pread(fd, head, sizeof head, 0);
    FILE *file = nullptr;
    if (got >= 0 && bitmap_is_loadable(head, (size_t)got, (int64_t)info.st_size))
        file = fdopen(fd, "rb");
    if (!file)
        close(fd);
    return file;
}

SDL_Surface *load_bitmap_file(const char *path)
{
    FILE *file = open_checked_bitmap(path);
    if (!file)
        return nullptr;
    SDL_RWops *reader = SDL_RWFromFP(file, 1);
    if (!reader) {
        fclose(file);
        return nullptr;
    }
    return SDL_LoadBMP_RW(reader, 1);
}
