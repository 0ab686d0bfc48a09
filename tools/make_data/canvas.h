// Canvas: an RGB picture in memory with the few drawing tools the pictures need, saved as a
// Windows bitmap of 8 bits (palette) or 24 bits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct rgb {
    uint8_t r, g, b;
};

struct canvas {
    int w, h;
    std::vector<rgb> px;
    canvas(int width, int height) : w(width), h(height), px((size_t)width * height, rgb{0, 0, 0}) {}
    rgb &at(int x, int y) { return px[(size_t)y * w + x]; }
};

rgb mix(rgb a, rgb b, double t);  // t = 0 gives a, 1 gives b
// Vertical gradient over rows y0..y1-1, in `levels` flat bands (keeps an 8-bit palette small).
void fill_gradient(canvas &c, int y0, int y1, rgb top, rgb bottom, int levels);
void fill_rect(canvas &c, int x, int y, int w, int h, rgb colour);
void fill_disc(canvas &c, double cx, double cy, double radius, rgb colour);
void draw_ring(canvas &c, double cx, double cy, double inner, double outer, rgb colour);
int text_width(const std::string &text, int scale);
void draw_text(canvas &c, int x, int y, int scale, const std::string &text, rgb colour);
// Centred on the row, with a shadow one scale-step down and right.
void draw_title(canvas &c, int y, int scale, const std::string &text, rgb colour, rgb shadow);
bool save_bitmap(const canvas &c, const std::string &path, int bits);
