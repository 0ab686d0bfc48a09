// Data folder: the show reads "data/..." below the working directory, so a data folder other
// than data/ here is reached through a private folder holding one link, "data", to it.
#include "capture/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// Picks the data folder and makes it reachable as "data" from the working directory.
// data_folder_find chooses, data_folder_enter builds the link and changes directory, and
// data_folder_leave removes the link and its folder. data_folder_outside has to run before
// entering, because it resolves names against the directory current at the call.
static const char *const here_data = "data";
static std::string data_link_folder;  // the private folder while entered, else empty

static bool is_folder(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool data_folder_find(const std::string &asked, std::string *folder, std::string *told, std::string *error)
{
    // A folder asked for wins and is taken as given, without a check that it exists.
    if (!asked.empty()) {
        *folder = asked;
        *told = asked + " (--data)";
    } else if (is_folder(here_data)) {
        *folder = here_data;
        *told = "data/ in the working directory";
    } else if (is_folder(NUVDEMO_INSTALLED_DATA)) {
        *folder = NUVDEMO_INSTALLED_DATA;
        *told = *folder + " (installed)";
    } else {
        *error = "no data/ here and none installed at " NUVDEMO_INSTALLED_DATA ": nothing to capture (--data DIR "
                 "names a data folder)";
        return false;
    }
    return true;
}

std::string data_folder_outside(const std::string &folder, const std::string &path)
{
    char here[PATH_MAX];
    // Entering data/ here changes no directory, so its names stay as they are, like empty and
    // absolute ones.
    if (folder == here_data || path.empty() || path[0] == '/' || !getcwd(here, sizeof here))
        return path;
    return std::string(here) + "/" + path;
}

bool data_folder_enter(const std::string &folder, std::string *error)
{
    if (folder == here_data)
        return true;
    char target[PATH_MAX];
    // The link needs an absolute target: a relative one would be looked up from the private
    // folder.
    if (!realpath(folder.c_str(), target)) {
        *error = "cannot read the data folder " + folder + ": " + strerror(errno);
        return false;
    }
    const char *tmp = getenv("TMPDIR");
    std::string made = std::string(tmp && *tmp ? tmp : "/tmp") + "/nuvcapture-XXXXXX";
    if (!mkdtemp(made.data())) {
        *error = "cannot make a folder in " + std::string(tmp && *tmp ? tmp : "/tmp") + ": " + strerror(errno);
        return false;
    }
    // Recorded before the link is made, so that data_folder_leave also cleans up after a failure
    // below.
    data_link_folder = made;
    if (symlink(target, (made + "/data").c_str()) != 0 || chdir(made.c_str()) != 0) {
        *error = "cannot reach the data folder " + folder + " from " + made + ": " + strerror(errno);
        return false;
    }
    return true;
}

void data_folder_leave(void)
{
    if (data_link_folder.empty())
        return;
    // The link goes first, as rmdir takes only an empty folder; unlink leaves the data itself
    // alone.
    unlink((data_link_folder + "/data").c_str());
    rmdir(data_link_folder.c_str());
    data_link_folder.clear();
}
