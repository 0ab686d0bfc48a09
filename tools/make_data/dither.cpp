// Error diffusion to the 5-6-5 screen's colours, and the palettes of 8-bit pictures. The error
// stays within a region of like colours: not handed across an edge, flat shapes stay flat.
#include "dither.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

static const int level_max[3] = {31, 63, 31};
// Neighbours whose own colours differ by more than this (0..255, any channel) are across an edge.
constexpr float edge = 40;

static float channel(const rgb &c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }
static void set_channel(rgb &c, int k, float v) { (k == 0 ? c.r : k == 1 ? c.g : c.b) = v; }

screen_colour nearest_screen_colour(rgb colour)
{
    screen_colour s;
    for (int k = 0; k < 3; k++) {
        long level = lround(channel(colour, k) * level_max[k] / 255.0);
        s.level[k] = (uint8_t)(level < 0 ? 0 : level > level_max[k] ? level_max[k] : level);
    }
    return s;
}

rgb screen_colour_value(screen_colour colour)
{
    float v[3];
    for (int k = 0; k < 3; k++)
        v[k] = (float)(colour.level[k] * 255.0 / level_max[k]);
    return {v[0], v[1], v[2]};
}

screen_colour pixel_screen_colour(uint16_t pixel)
{
    return {{(uint8_t)(pixel >> 11), (uint8_t)(pixel >> 5 & 63), (uint8_t)(pixel & 31)}};
}

uint8_t level_byte(int channel, int level)
{
    return (uint8_t)(channel == 1 ? level << 2 | level >> 4 : level << 3 | level >> 2);
}

static bool alike(const rgb &a, const rgb &b)
{
    return fabsf(a.r - b.r) <= edge && fabsf(a.g - b.g) <= edge && fabsf(a.b - b.b) <= edge;
}

// Floyd-Steinberg in serpentine rows; `pick` chooses the screen colour for a wanted colour.
static std::vector<screen_colour> dither(const canvas &c, const std::function<screen_colour(rgb)> &pick)
{
    std::vector<screen_colour> out(c.px.size());
    std::vector<rgb> error(c.px.size(), rgb{0, 0, 0});
    for (int y = 0; y < c.h; y++) {
        bool leftward = y % 2;
        int dir = leftward ? -1 : 1;
        for (int i = 0; i < c.w; i++) {
            int x = leftward ? c.w - 1 - i : i;
            size_t at = (size_t)y * c.w + x;
            const rgb &source = c.px[at];
            // The error carried in is held to a level's step: where the colours at hand cannot
            // pay it back, it must not grow into a far-off colour.
            rgb wanted;
            for (int k = 0; k < 3; k++) {
                float step = 255.0f / level_max[k], e = channel(error[at], k);
                set_channel(wanted, k, channel(source, k) + fmaxf(-step, fminf(step, e)));
            }
            out[at] = pick(wanted);
            rgb got = screen_colour_value(out[at]);
            rgb e = {wanted.r - got.r, wanted.g - got.g, wanted.b - got.b};
            // Right (in the row's direction) 7/16; below: behind 3/16, under 5/16, ahead 1/16.
            const struct {
                int dx, dy;
                float share;
            } spread[4] = {{dir, 0, 7 / 16.f}, {-dir, 1, 3 / 16.f}, {0, 1, 5 / 16.f}, {dir, 1, 1 / 16.f}};
            for (const auto &s : spread) {
                int nx = x + s.dx, ny = y + s.dy;
                if (nx < 0 || nx >= c.w || ny >= c.h)
                    continue;
                size_t n = (size_t)ny * c.w + nx;
                if (!alike(source, c.px[n]))
                    continue;
                error[n].r += e.r * s.share;
                error[n].g += e.g * s.share;
                error[n].b += e.b * s.share;
            }
        }
    }
    return out;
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
            if (offset[k] != 0 && level >= 0 && level <= level_max[k]) {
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
static uint8_t nearest_entry(const std::vector<screen_colour> &palette, std::map<uint32_t, uint8_t> &known, rgb wanted)
{
    screen_colour s = nearest_screen_colour(wanted);
    auto found = known.find(key(s));
    if (found != known.end())
        return found->second;
    rgb target = screen_colour_value(s);
    float best = INFINITY;
    uint8_t entry = 0;
    for (size_t i = 0; i < palette.size(); i++) {
        rgb v = screen_colour_value(palette[i]);
        float d = (v.r - target.r) * (v.r - target.r) + (v.g - target.g) * (v.g - target.g) +
                  (v.b - target.b) * (v.b - target.b);
        if (d < best)
            best = d, entry = (uint8_t)i;
    }
    known.emplace(key(s), entry);
    return entry;
}

std::vector<screen_colour> dither_to_screen(const canvas &c) { return dither(c, nearest_screen_colour); }

bool dither_to_palette(const canvas &c, std::vector<screen_colour> &palette, std::vector<uint8_t> &entries)
{
    palette = screen_palette(c);
    if (palette.empty())
        return false;
    std::map<uint32_t, uint8_t> known;
    for (size_t i = 0; i < palette.size(); i++)
        known.emplace(key(palette[i]), (uint8_t)i);
    entries.clear();
    for (screen_colour s : dither(c, [&](rgb wanted) { return palette[nearest_entry(palette, known, wanted)]; }))
        entries.push_back(known[key(s)]);
    return true;
}
