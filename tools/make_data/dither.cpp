// Error diffusion to the 5-6-5 screen's colours. The error stays within a region of like colours:
// it is not handed across an edge, so flat shapes next to shading stay flat.
#include "dither.h"

#include <cmath>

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

uint8_t level_byte(int channel, int level)
{
    return (uint8_t)(channel == 1 ? level << 2 | level >> 4 : level << 3 | level >> 2);
}

static bool alike(const rgb &a, const rgb &b)
{
    return fabsf(a.r - b.r) <= edge && fabsf(a.g - b.g) <= edge && fabsf(a.b - b.b) <= edge;
}

std::vector<screen_colour> dither(const canvas &c, const std::function<screen_colour(rgb)> &pick)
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
