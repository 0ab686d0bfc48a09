// Web display: the 800x600 5-6-5 screen lives in wasm memory; a present turns it into RGBA
// for the page's canvas, which the page paints when the browser next has its turn.
#include <SDL.h>
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "platform/web/web_platform.h"

constexpr int largest_screen = 4096;  // pixels, either way

static char display_error[128] = "";
static bool display_started;
static SDL_Surface web_screen;
static SDL_PixelFormat web_screen_format;
static uint8_t *web_rgba;        // the canvas's pixels, 4 bytes a pixel
static bool web_screen_changed;  // written since the last present
static bool web_rgba_fresh;      // presented and not yet painted

char *SDL_GetError(void) { return display_error; }

void SDL_SetError(const char *text)
{
    strncpy(display_error, text, sizeof display_error - 1);
    display_error[sizeof display_error - 1] = 0;
}

Uint32 SDL_GetTicks(void) { return (Uint32)(uint64_t)emscripten_get_now(); }  // ms since the page began

int SDL_Init(Uint32 flags)
{
    if (flags & ~SDL_INIT_VIDEO) {
        SDL_SetError("Only video is available in the web build");
        return -1;
    }
    display_started = true;
    return 0;
}

void SDL_Quit(void)
{
    display_started = false;
    web_display_closed();
}

// The only screen there is: 16 bits a pixel, red 5, green 6, blue 5, no palette.
SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    if (!display_started || bpp != 16 || width <= 0 || height <= 0 || width > largest_screen || height > largest_screen) {
        SDL_SetError("The web display has only 16-bit screens up to 4096x4096");
        return nullptr;
    }
    web_screen_format = {};
    web_screen_format.BitsPerPixel = 16;
    web_screen_format.BytesPerPixel = 2;
    web_screen_format.Rloss = 3, web_screen_format.Gloss = 2, web_screen_format.Bloss = 3, web_screen_format.Aloss = 8;
    web_screen_format.Rshift = 11, web_screen_format.Gshift = 5, web_screen_format.Bshift = 0;
    web_screen_format.Rmask = 0xf800, web_screen_format.Gmask = 0x07e0, web_screen_format.Bmask = 0x001f;
    web_screen_format.alpha = 255;
    free(web_screen.pixels);
    free(web_rgba);
    web_screen = {};
    web_screen.flags = flags & SDL_FULLSCREEN;
    web_screen.format = &web_screen_format;
    web_screen.w = width;
    web_screen.h = height;
    web_screen.pitch = (Uint16)(width * 2);
    web_screen.pixels = calloc((size_t)width * height, 2);
    web_screen.clip_rect = {0, 0, (Uint16)width, (Uint16)height};
    web_screen.refcount = 1;
    web_rgba = (uint8_t *)calloc((size_t)width * height, 4);
    if (!web_screen.pixels || !web_rgba) {
        SDL_SetError("Out of memory");
        return nullptr;
    }
    web_screen_changed = true;
    web_display_opened(width, height, web_rgba);
    return &web_screen;
}

// The page keeps its own title.
void SDL_WM_SetCaption(const char *, const char *) {}

int SDL_ShowCursor(int toggle)
{
    web_show_cursor(toggle);
    return toggle;
}

bool is_web_screen(const SDL_Surface *surface) { return surface == &web_screen && web_screen.pixels; }

void web_screen_size(int *width, int *height)
{
    *width = web_screen.pixels ? web_screen.w : largest_screen;
    *height = web_screen.pixels ? web_screen.h : largest_screen;
}
void mark_screen_changed(void) { web_screen_changed = true; }

// 5-6-5 to 8 bits a channel as a 16-bit display shows it: the top bits repeated below.
static void convert_rows(int first, int last)
{
    const uint16_t *from = (const uint16_t *)web_screen.pixels;
    for (int y = first; y < last; y++) {
        const uint16_t *row = from + (size_t)y * (web_screen.pitch / 2);
        uint8_t *out = web_rgba + (size_t)y * web_screen.w * 4;
        for (int x = 0; x < web_screen.w; x++) {
            uint16_t p = row[x];
            unsigned r = p >> 11, g = p >> 5 & 63, b = p & 31;
            out[4 * x] = (uint8_t)(r << 3 | r >> 2);
            out[4 * x + 1] = (uint8_t)(g << 2 | g >> 4);
            out[4 * x + 2] = (uint8_t)(b << 3 | b >> 2);
            out[4 * x + 3] = 255;
        }
    }
}

// Rows first..last-1 (whole rows) reach the canvas at the next paint; a screen untouched since the last
// present is not converted again (the rings present twice a pass).
static void present_rows(int first, int last)
{
    if (web_screen_changed) {
        convert_rows(first, last);
        if (first == 0 && last == web_screen.h)
            web_screen_changed = false;
    }
    web_rgba_fresh = true;
}

int SDL_Flip(SDL_Surface *screen)
{
    if (!is_web_screen(screen))
        return -1;
    present_rows(0, web_screen.h);
    return 0;
}

void SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    (void)x;
    (void)w;
    if (!is_web_screen(screen))
        return;
    if (w == 0 && h == 0)  // SDL's "the whole screen"
        y = 0, h = (Uint32)web_screen.h;
    int first = y < 0 ? 0 : y > web_screen.h ? web_screen.h : (int)y;
    int64_t end = (int64_t)y + h;
    int last = end > web_screen.h ? web_screen.h : end < first ? first : (int)end;
    present_rows(first, last);
}

bool take_fresh_picture(void)
{
    bool fresh = web_rgba_fresh;
    web_rgba_fresh = false;
    return fresh;
}

int SDL_LockSurface(SDL_Surface *surface)
{
    if (!surface)
        return -1;
    surface->locked++;
    if (surface == &web_screen)
        web_screen_changed = true;
    return 0;
}

void SDL_UnlockSurface(SDL_Surface *surface)
{
    if (surface && surface->locked > 0)
        surface->locked--;
}

Uint32 SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b)
{
    if (!format)
        return 0;
    return (Uint32)(r >> format->Rloss) << format->Rshift | (Uint32)(g >> format->Gloss) << format->Gshift |
           (Uint32)(b >> format->Bloss) << format->Bshift;
}

int SDL_FillRect(SDL_Surface *dst, SDL_Rect *rect, Uint32 color)
{
    if (!is_web_screen(dst))
        return -1;
    SDL_Rect area = rect ? *rect : web_screen.clip_rect;
    int x0 = area.x < 0 ? 0 : area.x, y0 = area.y < 0 ? 0 : area.y;
    int x1 = area.x + area.w > dst->w ? dst->w : area.x + area.w;
    int y1 = area.y + area.h > dst->h ? dst->h : area.y + area.h;
    for (int y = y0; y < y1; y++) {
        uint16_t *row = (uint16_t *)dst->pixels + (size_t)y * (dst->pitch / 2);
        for (int x = x0; x < x1; x++)
            row[x] = (uint16_t)color;
    }
    web_screen_changed = true;
    return 0;
}

// The screen has no palette: palette calls change nothing that is shown, as natively.
int SDL_SetColors(SDL_Surface *surface, SDL_Color *colors, int firstcolor, int ncolors)
{
    (void)surface, (void)colors, (void)firstcolor, (void)ncolors;
    return 0;
}

int SDL_SetPalette(SDL_Surface *surface, int flags, SDL_Color *colors, int firstcolor, int ncolors)
{
    (void)surface, (void)flags, (void)colors, (void)firstcolor, (void)ncolors;
    return 0;
}
