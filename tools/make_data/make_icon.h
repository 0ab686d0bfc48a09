// The desktop icon in the hicolor theme's sizes, drawn from the title card's art.
#pragma once
#include <string>

// Writes <dir>/<n>x<n>/apps/nuvdemo.png for each size, and <dir>/nuvdemo.ico for Windows with
// four of them, replacing any there; false on a failure.
bool make_icons(const std::string &dir);
