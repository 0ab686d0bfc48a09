// Web pictures: SDL's file reader over the page's packaged files, the bitmap loader on the
// web build's reader, and the blit of a loaded picture onto the screen, clipped to it. A loaded
// picture keeps only the part of it the screen can show (its surface has that size).
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/web/web_bitmap.h"
#include "platform/web/web_platform.h"

constexpr size_t max_bitmap_file = 256u << 20;  // bytes; a longer file is not a picture we show

// Owns the decoded pixels and the format that the surface points into, so it has to live exactly
// as long as its surface.
struct web_picture {
    bitmap_image image;
    SDL_PixelFormat format;
};

static int file_seek(SDL_RWops *context, int offset, int whence)
{
    FILE *file = (FILE *)context->file;
    if (fseek(file, offset, whence) != 0)
        return -1;
    return (int)ftell(file);
}

// The result counts whole items, not bytes: 10 bytes left with size 4 gives 2. Callers that need a
// byte count pass size 1.
static int file_read(SDL_RWops *context, void *ptr, int size, int maxnum)
{
    if (size <= 0 || maxnum <= 0)
        return 0;
    return (int)fread(ptr, (size_t)size, (size_t)maxnum, (FILE *)context->file);
}

static int file_write(SDL_RWops *context, const void *ptr, int size, int num)
{
    if (size <= 0 || num <= 0)
        return 0;
    return (int)fwrite(ptr, (size_t)size, (size_t)num, (FILE *)context->file);
}

static int file_close(SDL_RWops *context)
{
    int result = fclose((FILE *)context->file);
    free(context);
    return result == 0 ? 0 : -1;
}

SDL_RWops *SDL_RWFromFile(const char *path, const char *mode)
{
    if (!path || !mode) {
        SDL_SetError("SDL_RWFromFile(): No file or no mode specified");
        return nullptr;
    }
    FILE *file = fopen(path, mode);
    if (!file) {
        SDL_SetError("Couldn't open file");
        return nullptr;
    }
    SDL_RWops *rw = (SDL_RWops *)calloc(1, sizeof(SDL_RWops));
    if (!rw) {
        fclose(file);
        SDL_SetError("Out of memory");
        return nullptr;
    }
    *rw = {file_seek, file_read, file_write, file_close, file};
    return rw;
}

static bool read_whole(SDL_RWops *src, std::vector<uint8_t> *bytes)
{
    uint8_t chunk[65536];
    for (;;) {
        int got = SDL_RWread(src, chunk, 1, (int)sizeof chunk);
        if (got <= 0)
            return true;
        // Tested before the insert, so the buffer never grows past the limit; a file of exactly
        // max_bitmap_file bytes still passes.
        if (bytes->size() + (size_t)got > max_bitmap_file)
            return false;
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
}

// Takes over the image's pixel array by copying its pointer. On nullptr nothing was taken, and the
// caller must still free the image.
static SDL_Surface *picture_surface(const bitmap_image &image)
{
    SDL_Surface *surface = (SDL_Surface *)calloc(1, sizeof(SDL_Surface));
    web_picture *picture = (web_picture *)calloc(1, sizeof(web_picture));
    if (!surface || !picture) {
        free(surface);
        free(picture);
        return nullptr;
    }
    picture->image = image;
    picture->format.BitsPerPixel = image.blended ? 32 : 16;
    picture->format.BytesPerPixel = image.blended ? 4 : 2;
    picture->format.alpha = 255;
    surface->flags = image.blended ? SDL_SRCALPHA : 0;
    surface->format = &picture->format;
    surface->w = image.w;
    surface->h = image.h;
    surface->pitch = (Uint16)(image.w * picture->format.BytesPerPixel);
    surface->pixels = image.blended ? (void *)image.argb : (void *)image.rgb565;
    surface->picture = picture;
    surface->clip_rect = {0, 0, (Uint16)image.w, (Uint16)image.h};
    surface->refcount = 1;
    return surface;
}

// The reader is closed on success and failure alike when freesrc is set.
SDL_Surface *SDL_LoadBMP_RW(SDL_RWops *src, int freesrc)
{
    if (!src) {
        SDL_SetError("Couldn't open file");
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    bool whole = read_whole(src, &bytes);
    if (freesrc)
        SDL_RWclose(src);
    bitmap_image image;
    const char *why = "file too long";
    int screen_w, screen_h;
    web_screen_size(&screen_w, &screen_h);
    if (!whole || !decode_bitmap(bytes.data(), bytes.size(), &image, &why, screen_w, screen_h)) {
        SDL_SetError(why);
        return nullptr;
    }
    SDL_Surface *surface = picture_surface(image);
    if (!surface) {
        free_bitmap(&image);
        SDL_SetError("Out of memory");
    }
    return surface;
}

void SDL_FreeSurface(SDL_Surface *surface)
{
    if (!surface || !surface->picture)
        return;  // the screen belongs to the display
    // The pixels go first because the pointers to them are stored in the picture; freeing that
    // also frees the surface's format.
    free_bitmap(&surface->picture->image);
    free(surface->picture);
    free(surface);
}

// Only loaded pictures onto the screen: the one kind of blit the show makes.
int SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect)
{
    if (!src || !dst || !src->picture || !is_web_screen(dst)) {
        SDL_SetError("SDL_UpperBlit: passed a NULL surface");
        return -1;
    }
    if (src->locked || dst->locked) {
        SDL_SetError("Surfaces must not be locked during blit");
        return -1;
    }
    SDL_Rect from = srcrect ? *srcrect : SDL_Rect{0, 0, (Uint16)src->w, (Uint16)src->h};
    int sx = from.x, sy = from.y, w = from.w, h = from.h;
    int dx = dstrect ? dstrect->x : 0, dy = dstrect ? dstrect->y : 0;
    if (sx < 0) w += sx, dx -= sx, sx = 0;
    if (sy < 0) h += sy, dy -= sy, sy = 0;
    if (sx + w > src->w) w = src->w - sx;
    if (sy + h > src->h) h = src->h - sy;
    if (dx < 0) w += dx, sx -= dx, dx = 0;
    if (dy < 0) h += dy, sy -= dy, dy = 0;
    if (dx + w > dst->w) w = dst->w - dx;
    if (dy + h > dst->h) h = dst->h - dy;
    if (dstrect)
        *dstrect = {(Sint16)dx, (Sint16)dy, (Uint16)(w > 0 ? w : 0), (Uint16)(h > 0 ? h : 0)};
    if (w <= 0 || h <= 0)
        return 0;
    const bitmap_image &image = src->picture->image;
    for (int y = 0; y < h; y++) {
        uint16_t *out = (uint16_t *)dst->pixels + (size_t)(dy + y) * (dst->pitch / 2) + dx;
        size_t at = (size_t)(sy + y) * (size_t)image.w + (size_t)sx;
        if (image.blended)
            for (int x = 0; x < w; x++)
                out[x] = blend_bitmap_pixel(image, at + x, out[x]);
        else
            memcpy(out, image.rgb565 + at, (size_t)w * 2);
    }
    mark_screen_changed();
    return 0;
}
