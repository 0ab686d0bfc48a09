// Canvas: an RGB picture in memory with the few drawing tools the pictures need, saved as a
// Windows bitmap of 8 bits (palette) or 24 bits, dithered for the 5-6-5 screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Channels 0..255, kept unrounded: shading stays smooth until the picture is saved.
struct rgb {
    float r, g, b;
};

struct canvas {
    int w, h;
    std::vector<rgb> px;
    canvas(int width, int height) : w(width), h(height), px((size_t)width * height, rgb{0, 0, 0}) {}
    rgb &at(int x, int y) { return px[(size_t)y * w + x]; }
};

rgb mix(rgb a, rgb b, double t);  // t = 0 gives a, 1 gives b
// Smooth vertical gradient over rows y0..y1-1.
void fill_gradient(canvas &c, int y0, int y1, rgb top, rgb bottom);
// Flat shapes and text: drawn in the nearest colour the 5-6-5 screen has, so they stay flat.
void fill_rect(canvas &c, int x, int y, int w, int h, rgb colour);
void fill_disc(canvas &c, double cx, double cy, double radius, rgb colour);
void draw_ring(canvas &c, double cx, double cy, double inner, double outer, rgb colour);
int text_width(const std::string &text, int scale);
void draw_text(canvas &c, int x, int y, int scale, const std::string &text, rgb colour);
// Centred on the row, with a shadow one scale-step down and right.
void draw_title(canvas &c, int y, int scale, const std::string &text, rgb colour, rgb shadow);
// The shading is dithered to the screen's colours: 24 bits hold 5-6-5 levels, 8 bits a palette
// of at most 256 screen colours (false when the picture needs more).
bool save_bitmap(const canvas &c, const std::string &path, int bits);
