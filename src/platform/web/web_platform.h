// Web platform: what the web build's display, events and pictures share, and the calls that go
// out to the page (implemented in JavaScript in web_page_calls.cpp).
#pragma once
#include <SDL.h>

// Display.
bool is_web_screen(const SDL_Surface *surface);
void mark_screen_changed(void);
bool take_fresh_picture(void);  // a present happened since the last call
// The screen's size, or the largest there may be before the display opens.
void web_screen_size(int *width, int *height);

// Calls out to the page.
void web_display_opened(int width, int height, const uint8_t *rgba);
void web_display_closed(void);
void web_show_cursor(int toggle);
void web_paint(void);  // the last presented picture onto the canvas
