// Canvas drawing and bitmap saving through SDL's own bitmap writer.
#include "canvas.h"

#include <SDL.h>

#include <cmath>
#include <algorithm>
#include <map>

#include "dither.h"
#include "font.h"

rgb mix(rgb a, rgb b, double t)
{
    auto channel = [t](float x, float y) { return (float)(x + (y - x) * t); };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

void fill_gradient(canvas &c, int y0, int y1, rgb top, rgb bottom)
{
    for (int y = y0; y < y1; y++) {
        rgb colour = mix(top, bottom, y1 - y0 > 1 ? (double)(y - y0) / (y1 - y0 - 1) : 0);
        for (int x = 0; x < c.w; x++)
            c.at(x, y) = colour;
    }
}

static rgb flat(rgb colour) { return screen_colour_value(nearest_screen_colour(colour)); }

void fill_rect(canvas &c, int x, int y, int w, int h, rgb colour)
{
    colour = flat(colour);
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
    return text.empty() ? 0 : (int)text.size() * (glyph_width + 1) * scale - scale;
}

void draw_text(canvas &c, int x, int y, int scale, const std::string &text, rgb colour)
{
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char *rows = glyph_rows(text[i]);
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
    draw_text(c, x + step, y + step, scale, text, shadow);
    draw_text(c, x, y, scale, text, colour);
}

static uint32_t key(screen_colour s) { return (uint32_t)s.level[0] << 16 | (uint32_t)s.level[1] << 8 | s.level[2]; }

// The palette: every screen colour nearest to one of the picture's colours, then, as many as
// fit, the most wanted of the levels on the colours' other sides, that dithering mixes in.
static std::vector<screen_colour> screen_palette(const canvas &c)
{
    std::map<uint32_t, long> nearest_uses, other_uses;
    for (const rgb &p : c.px) {
        screen_colour nearest = nearest_screen_colour(p);
        nearest_uses[key(nearest)]++;
        rgb centre = screen_colour_value(nearest);
        float offset[3] = {p.r - centre.r, p.g - centre.g, p.b - centre.b};
        for (int k = 0; k < 3; k++) {
            screen_colour other = nearest;
            int level = other.level[k] + (offset[k] > 0 ? 1 : -1);
            if (offset[k] != 0 && level >= 0 && level <= (k == 1 ? 63 : 31)) {
                other.level[k] = (uint8_t)level;
                other_uses[key(other)]++;
            }
        }
    }
    // Most used first; a colour that is also some pixel's nearest ranks with those.
    std::vector<std::pair<long, uint32_t>> ranked;
    for (const auto &[k, uses] : nearest_uses)
        ranked.push_back({-(c.w * (long)c.h + uses), k});
    for (const auto &[k, uses] : other_uses)
        if (!nearest_uses.count(k))
            ranked.push_back({-uses, k});
    std::sort(ranked.begin(), ranked.end());
    std::vector<screen_colour> palette;
    for (size_t i = 0; i < ranked.size() && i < 256; i++) {
        uint32_t k = ranked[i].second;
        palette.push_back({{(uint8_t)(k >> 16), (uint8_t)(k >> 8), (uint8_t)k}});
    }
    return nearest_uses.size() > 256 ? std::vector<screen_colour>{} : palette;
}

// The palette entry closest to a wanted colour, each answer kept for its screen colour.
static Uint8 nearest_entry(const std::vector<screen_colour> &palette, std::map<uint32_t, Uint8> &known, rgb wanted)
{
    screen_colour s = nearest_screen_colour(wanted);
    auto found = known.find(key(s));
    if (found != known.end())
        return found->second;
    rgb target = screen_colour_value(s);
    float best = INFINITY;
    Uint8 entry = 0;
    for (size_t i = 0; i < palette.size(); i++) {
        rgb v = screen_colour_value(palette[i]);
        float d = (v.r - target.r) * (v.r - target.r) + (v.g - target.g) * (v.g - target.g) +
                  (v.b - target.b) * (v.b - target.b);
        if (d < best)
            best = d, entry = (Uint8)i;
    }
    known.emplace(key(s), entry);
    return entry;
}

// 8 bits: at most 256 screen colours, dithered among themselves.
static SDL_Surface *paletted_surface(const canvas &c)
{
    std::vector<screen_colour> palette = screen_palette(c);
    if (palette.empty())
        return nullptr;
    std::map<uint32_t, Uint8> known;
    for (size_t i = 0; i < palette.size(); i++)
        known.emplace(key(palette[i]), (Uint8)i);
    std::vector<screen_colour> picked =
        dither(c, [&](rgb wanted) { return palette[nearest_entry(palette, known, wanted)]; });
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, c.w, c.h, 8, 0, 0, 0, 0);
    if (!s)
        return nullptr;
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++)
            ((Uint8 *)s->pixels)[(size_t)y * s->pitch + x] = known[key(picked[(size_t)y * c.w + x])];
    std::vector<SDL_Color> colours;
    for (screen_colour p : palette)
        colours.push_back(SDL_Color{level_byte(0, p.level[0]), level_byte(1, p.level[1]), level_byte(2, p.level[2]), 0});
    SDL_SetColors(s, colours.data(), 0, (int)colours.size());
    return s;
}

static SDL_Surface *true_colour_surface(const canvas &c)
{
    std::vector<screen_colour> picked = dither(c, nearest_screen_colour);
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
