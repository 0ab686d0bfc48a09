// Output files: the final name checked before any work, a temporary file of this capture's own
// beside it, and an atomic rename into place at the end.
#include "capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char *const temp_pattern = ".nuvcapture-XXXXXX";  // short whatever the final name

static int refuse(std::string *error, const std::string &what, int code, const char *advice = "")
{
    *error = what + ": " + strerror(code) + advice;
    return -1;
}

// New files get the permissions any program's would: 0666 less the umask, not mkstemp's 0600.
static mode_t new_file_mode(void)
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int output_claim(output_file *file, const std::string &path, bool overwrite, std::string *error)
{
    file->path = path;
    file->temp.clear();
    file->overwrite = overwrite;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return refuse(error, "cannot write " + path, EISDIR);
        if (!overwrite)
            return refuse(error, "cannot write " + path, EEXIST, " (-y to replace it)");
        if (access(path.c_str(), W_OK) != 0)
            return refuse(error, "cannot write " + path, errno);
    } else if (errno != ENOENT) {
        return refuse(error, "cannot write " + path, errno);
    }
    size_t slash = path.rfind('/');
    std::string temp = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + temp_pattern;
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return refuse(error, "cannot write " + path, errno);
    fchmod(fd, new_file_mode());
    file->temp = temp;
    return fd;
}

// rename that fails with EEXIST on a taken name. File systems without the flag (NFS) refuse it
// with EINVAL: a hard link fails on a taken name just the same.
static int rename_noreplace(const char *from, const char *to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL || link(from, to) != 0)
        return -1;
    unlink(from);
    return 0;
}

bool output_place(output_file *file, std::string *error)
{
    const char *from = file->temp.c_str(), *to = file->path.c_str();
    if ((file->overwrite ? rename(from, to) : rename_noreplace(from, to)) != 0) {
        int code = errno;
        output_abandon(file);
        refuse(error, "cannot name the output " + file->path, code,
               code == EEXIST ? " (made while this capture ran; -y to replace it)" : "");
        return false;
    }
    file->temp.clear();
    return true;
}

void output_abandon(output_file *file)
{
    if (!file->temp.empty())
        unlink(file->temp.c_str());
    file->temp.clear();
}
