// Data folder: the capture reads the data asked for with --data, else the show's own data/ below
// the working directory, else the installed set (data_places.h); whichever it is becomes the
// show's data root.
#include "capture/data_folder.h"

#include "capture/data_places.h"
#include "media/data_files.h"
#include "media/data_root.h"

static const char *const here_data = show_data_folder;

bool data_folder_choose(const std::string &asked, std::string *told, std::string *error)
{
    std::string folder;
    data_place installed = installed_data_place();
    if (!asked.empty()) {
        folder = asked;
        *told = asked + " (--data)";
    } else if (path_is_folder(here_data)) {
        folder = here_data;
        *told = "data/ in the working directory";
    } else if (!installed.folder.empty() && path_is_folder(installed.folder)) {
        folder = installed.folder;
        *told = installed.told;
    } else {
        *error = "no data/ here and " + installed.missing + ": nothing to capture (--data DIR names a data folder)";
        return false;
    }
    set_data_root(folder);
    return true;
}
