// Bitmap files through the C library's streams, where the platform's twin opens and checks them
// (bitmap_file_posix.cpp, bitmap_file_windows.cpp): the loader reads the file as the check settles
// its header.
#include <cstdio>

#include "platform/bitmap_check.h"
#include "platform/bitmap_file.h"
#include "platform/bitmap_reader.h"

SDL_Surface *load_bitmap_file(const char *path)
{
    uint8_t head[bitmap_header_bytes];
    size_t head_size = 0;
    FILE *file = open_checked_bitmap(path, head, &head_size);
    if (!file)
        return nullptr;
    SDL_RWops *reader = SDL_RWFromFP(file, 1);
    if (!reader) {
        fclose(file);
        return nullptr;
    }
    reader = settled_bitmap_reader(reader, head, head_size);
    return reader ? SDL_LoadBMP_RW(reader, 1) : nullptr;
}
