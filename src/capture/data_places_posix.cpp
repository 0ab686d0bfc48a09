// Data places on POSIX: stat, and the data set installed under the build's prefix.
#include "capture/data_places.h"

#include <sys/stat.h>

#include <cerrno>

bool path_is_folder(const std::string &path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return true;
    errno = ENOTDIR;
    return false;
}

data_place installed_data_place(void)
{
    return {NUVDEMO_INSTALLED_DATA, NUVDEMO_INSTALLED_DATA " (installed)", "none installed at " NUVDEMO_INSTALLED_DATA};
}
