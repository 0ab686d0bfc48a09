// Bitmap files: opens a picture file and hands it to the display library's bitmap loader.
#pragma once
#include <SDL.h>

// The loaded picture, or none for a file that cannot be opened, is refused or is not a bitmap.
SDL_Surface *load_bitmap_file(const char *path);
