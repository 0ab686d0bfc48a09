// Data root: the one folder the show's five data files are read from. The show's own is "data"
// below the working directory; a tool or a platform that keeps the files elsewhere sets it once,
// before the show starts (nuvcapture --data, the installed set).
#pragma once
#include <string>

void set_data_root(const std::string &folder);
// A data file's name below the root: "data/nuv001.nuv" for the show's own root.
std::string data_path(const char *file);
