// Close keys on Windows: Alt+F4, with either Alt key, as every window there closes on.
#include "platform/close_keys.h"

bool closes_the_window(const SDL_keysym &key) { return key.sym == SDLK_F4 && (key.mod & KMOD_ALT) != 0; }
