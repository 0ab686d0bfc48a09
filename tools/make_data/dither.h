// Dithering for the 5-6-5 screen: SDL's conversion keeps the top 5, 6 and 5 bits of each channel,
// so the pictures are quantised to those levels here, each pixel's error spread to its neighbours.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "canvas.h"

// Levels: red 0..31, green 0..63, blue 0..31.
struct screen_colour {
    uint8_t level[3];
};

screen_colour nearest_screen_colour(rgb colour);
rgb screen_colour_value(screen_colour colour);  // channels 0..255, as the screen widens the levels
// The byte a level is written as: its bits repeated, as the screen widens it; the top 5 or 6
// bits, all that the conversion keeps, are the level again.
uint8_t level_byte(int channel, int level);
// Floyd-Steinberg in serpentine rows; `pick` chooses the screen colour for a wanted colour.
std::vector<screen_colour> dither(const canvas &c, const std::function<screen_colour(rgb)> &pick);
