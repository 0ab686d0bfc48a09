// The show's music, composed and written as MP3.
#pragma once
#include <string>

bool make_music(const std::string &path);
