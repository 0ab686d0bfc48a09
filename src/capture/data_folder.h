// Data folder: which data the capture reads (--data, else data/ here, else the installed set),
// made the show's data root.
#pragma once
#include <string>

// Finds the folder to read and makes it the data root; how to name it to the user in told, or
// false with the cause when there is none.
bool data_folder_choose(const std::string &asked, std::string *told, std::string *error);
