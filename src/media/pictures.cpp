// Pictures: loads bitmaps as the display library gives them and blits them at the screen's
// top-left corner, converting to the screen's format in every blit. Nothing here presents.
#include "media/pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "driver/display.h"
#ifndef __EMSCRIPTEN__
#include "media/bitmap_check.h"
#endif

SDL_Surface *opening_picture;
SDL_Surface *picture_slot;

#ifdef __EMSCRIPTEN__
// In a browser the pictures are the page's own packaged files, and the web platform's loader
// checks each header itself.
static SDL_Surface *load_bitmap(const char *path) { return SDL_LoadBMP_RW(SDL_RWFromFile(path, "rb"), 1); }
#else
// Opened without waiting and kept only when it is a regular file (or a link to one), so a FIFO
// or a device can never stall the show; its header is checked on the open file, so what is
// checked is what is loaded.
static FILE *open_checked_bitmap(const char *path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    uint8_t head[bitmap_header_bytes];
    ssize_t got = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = pread(fd, head, sizeof head, 0);
    FILE *file = nullptr;
    if (got >= 0 && bitmap_is_loadable(head, (size_t)got, (int64_t)info.st_size))
        file = fdopen(fd, "rb");
    if (!file)
        close(fd);
    return file;
}

// A file that cannot be opened, is refused, or is not a bitmap gives no picture.
static SDL_Surface *load_bitmap(const char *path)
{
    FILE *file = open_checked_bitmap(path);
    if (!file)
        return nullptr;
    SDL_RWops *reader = SDL_RWFromFP(file, 1);
    if (!reader) {
        fclose(file);
        return nullptr;
    }
    return SDL_LoadBMP_RW(reader, 1);
}
#endif

// The blit refuses a missing picture, so drawing none leaves the screen as it was.
static void draw_at_origin(SDL_Surface *picture)
{
    SDL_Rect at = {0, 0, 0, 0};
    SDL_UpperBlit(picture, nullptr, screen, &at);
}

void load_opening_picture(const char *path)
{
    opening_picture = load_bitmap(path);
    draw_at_origin(opening_picture);
}

void load_picture(const char *path) { picture_slot = load_bitmap(path); }

void show_picture(void) { draw_at_origin(picture_slot); }
