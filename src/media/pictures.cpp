// Pictures: loads bitmaps as the display library gives them and blits them at the screen's
// top-left corner, converting to the screen's format in every blit. Nothing here presents.
#include "media/pictures.h"

#include "platform/bitmap_file.h"
#include "show_state.h"

SDL_Surface *opening_picture;
SDL_Surface *picture_slot;

// The blit refuses a missing picture, so drawing none leaves the screen as it was.
static void draw_at_origin(SDL_Surface *picture)
{
    SDL_Rect at = {0, 0, 0, 0};
    SDL_UpperBlit(picture, nullptr, screen, &at);
}

void load_opening_picture(const char *path)
{
    opening_picture = load_bitmap_file(path);
    draw_at_origin(opening_picture);
}

void load_picture(const char *path) { picture_slot = load_bitmap_file(path); }

void show_picture(void) { draw_at_origin(picture_slot); }
