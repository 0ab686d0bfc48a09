// Bitmap files: opens a picture file and hands it to the display library's bitmap loader.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The loaded picture, or none for a file that cannot be opened, is refused or is not a bitmap.
SDL_Surface *load_bitmap_file(const char *path);

// The platform's twin (on disk): the file opened without waiting and checked, its header read into
// `head` and its size into `head_size`; none when it cannot be opened or is refused.
FILE *open_checked_bitmap(const char *path, uint8_t head[], size_t *head_size);
