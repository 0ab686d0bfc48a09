// Bitmap files in a browser: the pictures are the page's own packaged files (regular files,
// checked when the page was built); the bitmap check reads each header on the open reader
// before the whole file is read, and the loader reads it as the check settles it.
#include "platform/bitmap_file.h"

#include <cstdio>

#include "platform/bitmap_check.h"
#include "platform/bitmap_reader.h"

SDL_Surface *load_bitmap_file(const char *path)
{
    SDL_RWops *reader = SDL_RWFromFile(path, "rb");
    if (!reader)
        return nullptr;
    uint8_t head[bitmap_header_bytes];
    int got = SDL_RWread(reader, head, 1, (int)sizeof head);
    int size = SDL_RWseek(reader, 0, SEEK_END);
    if (got < 0 || size < 0 || SDL_RWseek(reader, 0, SEEK_SET) != 0 || !bitmap_is_loadable(head, (size_t)got, size)) {
        SDL_RWclose(reader);
        return nullptr;
    }
    reader = settled_bitmap_reader(reader, head, (size_t)got);
    return reader ? SDL_LoadBMP_RW(reader, 1) : nullptr;
}
