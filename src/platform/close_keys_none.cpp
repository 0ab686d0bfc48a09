// Close keys on a Linux desktop and in the page: none of the show's own; the window manager (or
// the browser) closes the window and the display says so.
#include "platform/close_keys.h"

bool closes_the_window(const SDL_keysym &) { return false; }
