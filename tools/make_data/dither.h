// Dithering for the 5-6-5 screen: SDL's conversion keeps the top 5, 6 and 5 bits of each channel,
// so the pictures are quantised to those levels here, each pixel's error spread to its neighbours.
#pragma once
#include <cstdint>
#include <vector>

#include "canvas.h"

// Levels: red 0..31, green 0..63, blue 0..31.
struct screen_colour {
    uint8_t level[3];
};

screen_colour nearest_screen_colour(rgb colour);
rgb screen_colour_value(screen_colour colour);  // channels 0..255, as the screen widens the levels
screen_colour pixel_screen_colour(uint16_t pixel);  // a raw 5-6-5 pixel's levels
// The byte a level is written as: its bits repeated, as the screen widens it; the top 5 or 6
// bits, all that the conversion keeps, are the level again.
uint8_t level_byte(int channel, int level);
// 24 bits: each pixel's screen colour.
std::vector<screen_colour> dither_to_screen(const canvas &c);
// 8 bits: a palette of at most 256 screen colours and each pixel's entry in it; false when the
// picture's colours need more.
bool dither_to_palette(const canvas &c, std::vector<screen_colour> &palette, std::vector<uint8_t> &entries);
