// The web build's display library: the small part of SDL 1.2's interface that the show calls,
// with SDL 1.2's names, values and record layouts, implemented by src/platform/web/ on a 5-6-5 screen in
// wasm memory. Used only by the web build, in place of the system's SDL.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef uint8_t Uint8;
typedef int8_t Sint8;
typedef uint16_t Uint16;
typedef int16_t Sint16;
typedef uint32_t Uint32;
typedef int32_t Sint32;

#define SDL_INIT_VIDEO 0x00000020u

// Surface and video-mode flags.
#define SDL_SWSURFACE 0x00000000u
#define SDL_HWSURFACE 0x00000001u
#define SDL_ANYFORMAT 0x10000000u
#define SDL_HWPALETTE 0x20000000u
#define SDL_DOUBLEBUF 0x40000000u
#define SDL_FULLSCREEN 0x80000000u
#define SDL_SRCALPHA 0x00010000u

#define SDL_LOGPAL 0x01
#define SDL_PHYSPAL 0x02

struct SDL_Rect {
    Sint16 x, y;
    Uint16 w, h;
};

struct SDL_Color {
    Uint8 r, g, b, unused;
};

struct SDL_Palette {
    int ncolors;
    SDL_Color *colors;
};

struct SDL_PixelFormat {
    SDL_Palette *palette;
    Uint8 BitsPerPixel, BytesPerPixel;
    Uint8 Rloss, Gloss, Bloss, Aloss;
    Uint8 Rshift, Gshift, Bshift, Ashift;
    Uint32 Rmask, Gmask, Bmask, Amask;
    Uint32 colorkey;
    Uint8 alpha;
};

struct web_picture;  // a loaded bitmap's own pixels (web_pictures.cpp)

struct SDL_Surface {
    Uint32 flags;
    SDL_PixelFormat *format;
    int w, h;
    Uint16 pitch;  // bytes a row
    void *pixels;
    int offset;
    web_picture *picture;  // set on loaded bitmaps only
    SDL_Rect clip_rect;
    int locked;
    int refcount;
};

// Events: SDL 1.2's type codes and key symbols.
enum {
    SDL_NOEVENT = 0,
    SDL_ACTIVEEVENT = 1,
    SDL_KEYDOWN = 2,
    SDL_KEYUP = 3,
    SDL_MOUSEMOTION = 4,
    SDL_MOUSEBUTTONDOWN = 5,
    SDL_MOUSEBUTTONUP = 6,
    SDL_QUIT = 12,
    SDL_VIDEORESIZE = 16,  // the page never sends these two: its canvas keeps its pixels
    SDL_VIDEOEXPOSE = 17,
    SDL_NUMEVENTS = 32,
};
#define SDL_QUERY -1
#define SDL_IGNORE 0
#define SDL_DISABLE 0
#define SDL_ENABLE 1

typedef int SDLKey;
enum { SDLK_UNKNOWN = 0, SDLK_ESCAPE = 27 };

struct SDL_keysym {
    Uint8 scancode;
    SDLKey sym;
    int mod;
    Uint16 unicode;
};

struct SDL_KeyboardEvent {
    Uint8 type, which, state;
    SDL_keysym keysym;
};

union SDL_Event {
    Uint8 type;
    SDL_KeyboardEvent key;
};

// File reader: SDL 1.2's record of four operations.
struct SDL_RWops {
    int (*seek)(SDL_RWops *context, int offset, int whence);
    int (*read)(SDL_RWops *context, void *ptr, int size, int maxnum);
    int (*write)(SDL_RWops *context, const void *ptr, int size, int num);
    int (*close)(SDL_RWops *context);
    void *file;  // stdio FILE
};
#define SDL_RWseek(ctx, offset, whence) (ctx)->seek(ctx, offset, whence)
#define SDL_RWtell(ctx) (ctx)->seek(ctx, 0, SEEK_CUR)
#define SDL_RWread(ctx, ptr, size, n) (ctx)->read(ctx, ptr, size, n)
#define SDL_RWwrite(ctx, ptr, size, n) (ctx)->write(ctx, ptr, size, n)
#define SDL_RWclose(ctx) (ctx)->close(ctx)

int SDL_Init(Uint32 flags);
void SDL_Quit(void);
char *SDL_GetError(void);
void SDL_SetError(const char *text);
Uint32 SDL_GetTicks(void);

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
int SDL_ShowCursor(int toggle);
void SDL_WM_SetCaption(const char *title, const char *icon);
int SDL_Flip(SDL_Surface *screen);
void SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
int SDL_LockSurface(SDL_Surface *surface);
void SDL_UnlockSurface(SDL_Surface *surface);
Uint32 SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b);
int SDL_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color);
int SDL_SetColors(SDL_Surface *surface, SDL_Color *colors, int firstcolor, int ncolors);
int SDL_SetPalette(SDL_Surface *surface, int flags, SDL_Color *colors, int firstcolor, int ncolors);
int SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect);
#define SDL_BlitSurface SDL_UpperBlit
void SDL_FreeSurface(SDL_Surface *surface);

int SDL_PollEvent(SDL_Event *event);
Uint8 SDL_EventState(Uint8 type, int state);

SDL_RWops *SDL_RWFromFile(const char *file, const char *mode);
SDL_Surface *SDL_LoadBMP_RW(SDL_RWops *src, int freesrc);
#define SDL_LoadBMP(file) SDL_LoadBMP_RW(SDL_RWFromFile(file, "rb"), 1)
