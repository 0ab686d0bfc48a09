// Data folder: the capture reads the data asked for with --data, else the show's own data/ below
// the working directory, else the installed set; whichever it is becomes the show's data root.
#include "capture/data_folder.h"

#include <sys/stat.h>

#include "media/data_root.h"

static const char *const here_data = "data";

static bool is_folder(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool data_folder_choose(const std::string &asked, std::string *told, std::string *error)
{
    std::string folder;
    if (!asked.empty()) {
        folder = asked;
        *told = asked + " (--data)";
    } else if (is_folder(here_data)) {
        folder = here_data;
        *told = "data/ in the working directory";
    } else if (is_folder(NUVDEMO_INSTALLED_DATA)) {
        folder = NUVDEMO_INSTALLED_DATA;
        *told = folder + " (installed)";
    } else {
        *error = "no data/ here and none installed at " NUVDEMO_INSTALLED_DATA ": nothing to capture (--data DIR "
                 "names a data folder)";
        return false;
    }
    set_data_root(folder);
    return true;
}
