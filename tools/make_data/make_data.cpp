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
#include "media/data_files.h"

// What makes each of the show's data files, in their order.
static bool (*const data_file_makers[show_data_file_count])(const std::string &path) = {
    make_music, make_title_card, make_first_picture, make_second_picture, make_end_picture};

static bool exists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--icons")  // make_data --icons DIR: the desktop icon
        return make_icons(argv[2]) ? 0 : 1;
    std::string dir = argc > 1 ? argv[1] : show_data_folder;
    mkdir(dir.c_str(), 0755);
    int failures = 0;
    for (int n = 0; n < show_data_file_count; n++) {
        std::string path = dir + "/" + show_data_files[n];
        if (exists(path))
            continue;
        std::string partial = path + ".part";
        if (data_file_makers[n](partial) && rename(partial.c_str(), path.c_str()) == 0) {
            printf("made %s\n", path.c_str());
        } else {
            remove(partial.c_str());
            fprintf(stderr, "make_data: could not write %s\n", path.c_str());
            failures++;
        }
    }
    return failures ? 1 : 0;
}
