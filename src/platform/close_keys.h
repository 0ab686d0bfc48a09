// Close keys: the keys that close a window where the show itself is handed them. On a Linux
// desktop the window manager takes Alt+F4 and asks the display to close (SDL_QUIT); classic
// SDL 1.2 on Windows answers the Alt key's system message itself, so the keys come as keys.
#pragma once
#include <SDL.h>

// True when a key pressed asks for the window to close.
bool closes_the_window(const SDL_keysym &key);
