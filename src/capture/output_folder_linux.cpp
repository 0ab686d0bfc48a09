// Output folder on Linux: a descriptor of the folder (O_PATH where Linux has it, so a folder
// that may be written but not listed still serves) and the *at calls relative to it.
#include "capture/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#ifndef O_PATH
#define O_PATH O_RDONLY
#endif

const char folder_separators[] = "/";

int folder_open(const std::string &folder)
{
    return open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void folder_close(int folder)
{
    if (folder >= 0)
        close(folder);
}

bool folder_entry(int folder, const std::string &name, bool *is_folder, bool *writable)
{
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    *is_folder = fstatat(folder, name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);  // a link to one too
    *writable = faccessat(folder, name.c_str(), W_OK, 0) == 0;
    return true;
}

const char *folder_entry_not_a_file(int folder, const std::string &name)
{
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, 0) != 0)
        return nullptr;
    if (S_ISFIFO(info.st_mode))
        return "a FIFO";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "a device";
    return S_ISSOCK(info.st_mode) ? "a socket" : nullptr;
}

int folder_make_temp(int folder, std::string *name)
{
    std::random_device entropy;
    std::mt19937 pick(entropy());
    for (int attempt = 0; attempt < temp_tries; attempt++) {
        *name = temp_file_name(pick);
        // 0666 less the umask, as any program's new file; exclusive, so never another's.
        int fd = openat(folder, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int folder_open_for_reading(int folder, const std::string &name)
{
    return openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
}

// File systems without RENAME_NOREPLACE (NFS) refuse it with EINVAL: a hard link fails on a
// taken name just the same.
int folder_rename(int folder, const std::string &from, const std::string &to, bool replace)
{
    if (replace)
        return renameat(folder, from.c_str(), folder, to.c_str());
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL || linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0)
        return -1;
    unlinkat(folder, from.c_str(), 0);
    return 0;
}

int folder_remove(int folder, const std::string &name) { return unlinkat(folder, name.c_str(), 0); }

int64_t file_write(int fd, const void *bytes, size_t size)
{
    ssize_t done;
    while ((done = write(fd, bytes, size)) < 0 && errno == EINTR) {
    }
    return done;
}

int64_t file_read(int fd, void *bytes, size_t size)
{
    ssize_t done;
    while ((done = read(fd, bytes, size)) < 0 && errno == EINTR) {
    }
    return done;
}

int64_t file_seek(int fd, int64_t offset, int whence) { return lseek(fd, (off_t)offset, whence); }

int file_close(int fd) { return close(fd); }
