// Bitmap reader: a reader of the loader's own kind around the file's, its few function pointers
// only, so that it serves the show's loaders on every platform alike.
#include "platform/bitmap_reader.h"

#include <cstring>
#include <new>

#include "platform/bitmap_check.h"

namespace {
struct settled_reader {
    SDL_RWops ops;  // first: the loader's pointer is the reader's own
    SDL_RWops *file;
    uint8_t head[bitmap_header_bytes];
    size_t head_size;
};
}

static settled_reader *reader_of(SDL_RWops *context) { return reinterpret_cast<settled_reader *>(context); }

static int settled_seek(SDL_RWops *context, int offset, int whence)
{
    return SDL_RWseek(reader_of(context)->file, offset, whence);
}

// The file's bytes, those of the header replaced by the settled ones.
static int settled_read(SDL_RWops *context, void *ptr, int size, int maxnum)
{
    settled_reader *r = reader_of(context);
    int at = SDL_RWtell(r->file);
    int got = SDL_RWread(r->file, ptr, size, maxnum);
    if (at < 0 || got <= 0 || (size_t)at >= r->head_size)
        return got;
    size_t end = (size_t)at + (size_t)got * (size_t)size;
    if (end > r->head_size)
        end = r->head_size;
    memcpy(ptr, r->head + at, end - (size_t)at);
    return got;
}

static int settled_write(SDL_RWops *, const void *, int, int) { return -1; }

static int settled_close(SDL_RWops *context)
{
    settled_reader *r = reader_of(context);
    int closed = SDL_RWclose(r->file);
    delete r;
    return closed;
}

SDL_RWops *settled_bitmap_reader(SDL_RWops *file, const uint8_t *head, size_t head_size)
{
    settled_reader *r = new (std::nothrow) settled_reader{};
    if (!r) {
        SDL_RWclose(file);
        return nullptr;
    }
    r->ops.seek = settled_seek;
    r->ops.read = settled_read;
    r->ops.write = settled_write;
    r->ops.close = settled_close;
    r->file = file;
    r->head_size = head_size < sizeof r->head ? head_size : sizeof r->head;
    memcpy(r->head, head, r->head_size);
    bitmap_settle_header(r->head, r->head_size);
    return &r->ops;
}
