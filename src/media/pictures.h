// Pictures: the opening picture and the picture slot, loaded from Windows bitmap files.
#pragma once
#include <SDL.h>

extern SDL_Surface *opening_picture;
extern SDL_Surface *picture_slot;

void load_opening_picture(const char *path);
void load_picture(const char *path);
void show_picture(void);
