// Data folder: which data the capture reads (--data, else data/ here, else the installed set)
// and a working directory in which the show's own "data/..." names reach it.
#pragma once
#include <string>

// The folder to read, and how to name it to the user; false with the cause when there is none.
bool data_folder_find(const std::string &asked, std::string *folder, std::string *told, std::string *error);
// Makes the show's "data/..." names reach the folder (a no-op for data/ here).
bool data_folder_enter(const std::string &folder, std::string *error);
// A name relative to the working directory, made to reach the same file once folder is entered.
std::string data_folder_outside(const std::string &folder, const std::string &path);
void data_folder_leave(void);  // removes what entering made
