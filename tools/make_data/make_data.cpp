// Makes the show's data files that a data directory lacks: the music and the four pictures.
// A file already there is never touched; each new one is written under a temporary name and
// renamed into place, so an interrupted run leaves no half-written file.
#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "make_icon.h"
#include "make_music.h"
#include "make_pictures.h"

struct data_file {
    const char *name;
    bool (*make)(const std::string &path);
};

static const data_file data_files[] = {
    {"nuv000.nuv", make_music},
    {"nuv001.nuv", make_title_card},
    {"nuv002.nuv", make_first_picture},
    {"nuv003.nuv", make_second_picture},
    {"nuv004.nuv", make_end_picture},
};

static bool exists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--icons")  // make_data --icons DIR: the desktop icon
        return make_icons(argv[2]) ? 0 : 1;
    std::string dir = argc > 1 ? argv[1] : "data";
    mkdir(dir.c_str(), 0755);
    int failures = 0;
    for (const data_file &file : data_files) {
        std::string path = dir + "/" + file.name;
        if (exists(path))
            continue;
        std::string partial = path + ".part";
        if (file.make(partial) && rename(partial.c_str(), path.c_str()) == 0) {
            printf("made %s\n", path.c_str());
        } else {
            remove(partial.c_str());
            fprintf(stderr, "make_data: could not write %s\n", path.c_str());
            failures++;
        }
    }
    return failures ? 1 : 0;
}
