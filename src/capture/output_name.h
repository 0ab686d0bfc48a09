// Output names: what the platform's file system refuses in an output's path, found while the
// arguments are read, before anything is rendered. POSIX: output_name_posix.cpp (every name a
// POSIX system can be given, it can hold); Windows: output_name_windows.cpp.
#pragma once
#include <string>

// Why no file can be made at path, in a few words; "" when nothing in its names stands in the way.
std::string output_name_fault(const std::string &path);
