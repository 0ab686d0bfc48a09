// The music file on a POSIX system: pread, which leaves the descriptor's own offset alone.
#include "sound/sound_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opened without waiting (a FIFO or a device could block the open or every read), and only a
// regular file, or a link to one, is kept; the check is made on the open file itself.
int sound_file_open(const char *path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int64_t sound_file_size(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 ? (int64_t)info.st_size : -1;
}

int64_t sound_file_read_at(int fd, void *into, int64_t bytes, int64_t at)
{
    int64_t done = 0;
    while (done < bytes) {
        ssize_t got = pread(fd, (char *)into + done, (size_t)(bytes - done), (off_t)(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void sound_file_close(int fd) { close(fd); }
