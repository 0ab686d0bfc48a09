// Data root: the folder of the show's data files, "data" below the working directory unless set.
#include "media/data_root.h"

#include "media/data_files.h"

static std::string data_folder = show_data_folder;

void set_data_root(const std::string &folder) { data_folder = folder; }

std::string data_path(const char *file) { return data_folder + "/" + file; }
