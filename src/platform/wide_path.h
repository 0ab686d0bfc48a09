// Windows paths: the program's UTF-8 names taken to the wide-character calls, and back.
#pragma once
#include <string>

std::wstring wide_path(const char *utf8);       // empty when the text is not UTF-8
std::string utf8_path(const wchar_t *wide);     // empty when the text is not UTF-16
