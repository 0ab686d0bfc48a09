// Files and display reach in a browser: the pictures are the page's own packaged files, which
// the web platform's loader checks itself, and a page always has its canvas to show.
#include "driver/display_reach.h"
#include "media/bitmap_file.h"

SDL_Surface *load_bitmap_file(const char *path) { return SDL_LoadBMP_RW(SDL_RWFromFile(path, "rb"), 1); }

bool no_display_reached(void) { return false; }
