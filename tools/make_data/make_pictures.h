// The show's four pictures, drawn and written as Windows bitmaps.
#pragma once
#include <string>

bool make_title_card(const std::string &path);     // 24-bit
bool make_first_picture(const std::string &path);  // 8-bit with a palette
bool make_second_picture(const std::string &path); // 24-bit
bool make_end_picture(const std::string &path);    // 8-bit with a palette
