// Sine trail: one sine wave a call in colour 409 over a screen that fades by one step a call.
#pragma once
#include <SDL.h>
#include <cstdint>

extern int32_t trail_swing;
extern bool trail_rising;
extern float trail_amplitude;
extern float trail_phase;
extern int32_t trail_row;

constexpr uint16_t trail_colour = 409;  // raw 16-bit pixel: green 12, blue 25 in 5-6-5

void draw_sine_trail(SDL_Surface *surface);
