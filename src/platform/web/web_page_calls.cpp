// Calls out of the show to the page that holds it: the canvas, the cursor and the show's
// state. The page sets Module.page (page/page.js); without it every call does nothing.
#include <emscripten.h>

#include "platform/web/web_platform.h"

static const uint8_t *page_rgba;
static int page_width, page_height;

EM_JS(void, page_display_opened, (int width, int height), {
    if (Module.page) Module.page.displayOpened(width, height);
});

EM_JS(void, page_paint, (const uint8_t *rgba, int width, int height), {
    if (Module.page) Module.page.paint(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
});

EM_JS(void, page_display_closed, (), {
    if (Module.page) Module.page.displayClosed();
});

EM_JS(void, page_show_cursor, (int toggle), {
    if (Module.page) Module.page.showCursor(toggle > 0);
});

void web_display_opened(int width, int height, const uint8_t *rgba)
{
    page_rgba = rgba;
    page_width = width;
    page_height = height;
    page_display_opened(width, height);
}

void web_display_closed(void) { page_display_closed(); }
void web_show_cursor(int toggle) { page_show_cursor(toggle); }

void web_paint(void)
{
    if (page_rgba && take_fresh_picture())
        page_paint(page_rgba, page_width, page_height);
}
