// Canvas drawing and bitmap saving through SDL's own bitmap writer.
#include "canvas.h"

#include <SDL.h>

#include <cmath>

#include "dither.h"
#include "font.h"

// Draws gradients, flat shapes and text into a canvas of float colours, then turns it into an SDL
// surface and writes that as a bitmap. Text and discs are built from rectangles and rings, which
// round their colour to a screen level before storing it, while gradients stay unrounded.
// Dithering happens only on saving, on a copy, so the canvas is left unchanged.
rgb mix(rgb a, rgb b, double t)
{
    auto channel = [t](float x, float y) { return (float)(x + (y - x) * t); };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

// Dividing by the row count less one makes the last row exactly the bottom colour: rows 0 to 4 get
// t = 0, 0.25, 0.5, 0.75 and 1. A single row takes the top colour. Rows are not clipped, so they
// must lie within the canvas.
void fill_gradient(canvas &c, int y0, int y1, rgb top, rgb bottom)
{
    for (int y = y0; y < y1; y++) {
        rgb colour = mix(top, bottom, y1 - y0 > 1 ? (double)(y - y0) / (y1 - y0 - 1) : 0);
        for (int x = 0; x < c.w; x++)
            c.at(x, y) = colour;
    }
}

// Rounds to a level and widens it again: red 200 becomes level 24, stored as about 197.4.
static rgb flat(rgb colour) { return screen_colour_value(nearest_screen_colour(colour)); }

void fill_rect(canvas &c, int x, int y, int w, int h, rgb colour)
{
    colour = flat(colour);
    // Clipping moves the start but not the end: x = -2 with w = 5 fills columns 0 to 2.
    for (int j = y < 0 ? 0 : y; j < y + h && j < c.h; j++)
        for (int i = x < 0 ? 0 : x; i < x + w && i < c.w; i++)
            c.at(i, j) = colour;
}

void draw_ring(canvas &c, double cx, double cy, double inner, double outer, rgb colour)
{
    colour = flat(colour);
    int y0 = (int)floor(cy - outer), y1 = (int)ceil(cy + outer);
    int x0 = (int)floor(cx - outer), x1 = (int)ceil(cx + outer);
    for (int y = y0 < 0 ? 0 : y0; y <= y1 && y < c.h; y++)
        for (int x = x0 < 0 ? 0 : x0; x <= x1 && x < c.w; x++) {
            // Measured from the pixel's centre; the outer bound is exclusive, so rings that meet
            // at a radius share no pixel.
            double d = hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d >= inner && d < outer)
                c.at(x, y) = colour;
        }
}

void fill_disc(canvas &c, double cx, double cy, double radius, rgb colour)
{
    draw_ring(c, cx, cy, -1, radius, colour);
}

int text_width(const std::string &text, int scale)
{
    // The last glyph has no gap after it: two characters at scale 2 take 2 * 6 * 2 - 2 = 22
    // pixels.
    return text.empty() ? 0 : (int)text.size() * (glyph_width + 1) * scale - scale;
}

void draw_text(canvas &c, int x, int y, int scale, const std::string &text, rgb colour)
{
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char *rows = glyph_rows(text[i]);
        // The position comes from the index, so a character without a glyph still leaves its
        // space.
        if (!rows)
            continue;
        int gx = x + (int)i * (glyph_width + 1) * scale;
        for (int r = 0; r < glyph_height; r++)
            for (int col = 0; col < glyph_width; col++)
                if (rows[r] & (1 << (glyph_width - 1 - col)))
                    fill_rect(c, gx + col * scale, y + r * scale, scale, scale, colour);
    }
}

void draw_title(canvas &c, int y, int scale, const std::string &text, rgb colour, rgb shadow)
{
    int x = (c.w - text_width(text, scale)) / 2;
    int step = scale > 2 ? scale / 2 : 1;
    // The shadow goes first so that the text covers it.
    draw_text(c, x + step, y + step, scale, text, shadow);
    draw_text(c, x, y, scale, text, colour);
}

// 8 bits: a palette of screen colours.
static SDL_Surface *paletted_surface(const canvas &c)
{
    std::vector<screen_colour> palette;
    std::vector<uint8_t> entries;
    if (!dither_to_palette(c, palette, entries))
        return nullptr;
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, c.w, c.h, 8, 0, 0, 0, 0);
    if (!s)
        return nullptr;
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++)
            ((Uint8 *)s->pixels)[(size_t)y * s->pitch + x] = entries[(size_t)y * c.w + x];
    std::vector<SDL_Color> colours;
    // Kept in palette order, because the pixels already hold indices into it.
    for (screen_colour p : palette)
        colours.push_back(SDL_Color{level_byte(0, p.level[0]), level_byte(1, p.level[1]), level_byte(2, p.level[2]), 0});
    SDL_SetColors(s, colours.data(), 0, (int)colours.size());
    return s;
}

static SDL_Surface *true_colour_surface(const canvas &c)
{
    std::vector<screen_colour> picked = dither_to_screen(c);
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, c.w, c.h, 24, 0xff0000, 0x00ff00, 0x0000ff, 0);
    if (!s)
        return nullptr;
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            screen_colour p = picked[(size_t)y * c.w + x];
            Uint8 *out = (Uint8 *)s->pixels + (size_t)y * s->pitch + 3 * x;
            out[0] = level_byte(2, p.level[2]);  // blue, green, red in memory
            out[1] = level_byte(1, p.level[1]);
            out[2] = level_byte(0, p.level[0]);
        }
    return s;
}

bool save_bitmap(const canvas &c, const std::string &path, int bits)
{
    SDL_Surface *s = bits == 8 ? paletted_surface(c) : true_colour_surface(c);
    if (!s)
        return false;
    bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}
