// Fuzz target: arbitrary bytes as a picture file. Whatever the header check lets through, the
// display library's loader must take, through the settled header, without crashing and within
// the check's memory bound.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>

#include "platform/bitmap_check.h"
#include "platform/bitmap_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t head = size < bitmap_header_bytes ? size : bitmap_header_bytes;
    if (size > INT32_MAX || !bitmap_is_loadable(data, head, (int64_t)size))
        return 0;
    SDL_RWops *reader = settled_bitmap_reader(SDL_RWFromConstMem(data, (int)size), data, head);
    SDL_Surface *picture = reader ? SDL_LoadBMP_RW(reader, 1) : nullptr;
    if (!picture)
        return 0;
    if ((int64_t)picture->pitch * picture->h > bitmap_max_pixel_bytes)
        abort();  // the check let through more than it bounds
    SDL_FreeSurface(picture);
    return 0;
}
