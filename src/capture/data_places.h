// Data places: the platform's answers to where the capture may read the show's data from.
// POSIX: data_places_posix.cpp; Windows: data_places_windows.cpp.
#pragma once
#include <string>

// A folder (or a link to one) at path; false with the cause in errno (ENOTDIR for another kind).
bool path_is_folder(const std::string &path);
// The data set a user has without a data/ here: the installed one on POSIX, the one unpacked
// beside the program on Windows; how it is named to the user when read, and when missing.
struct data_place {
    std::string folder, told, missing;
};
data_place installed_data_place(void);
