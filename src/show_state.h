// Show state: what every part of the show shares, the screen and the frame count, and the
// screen's fixed size. Ground level: it includes nothing of the show's own folders.
#pragma once
#include <SDL.h>
#include <cstdint>

// The display: 800x600 pixels of 16 bits, direct colour, no palette.
constexpr int screen_width = 800;
constexpr int screen_height = 600;
constexpr int screen_bits = 16;
constexpr int screen_row_bytes = screen_width * screen_bits / 8;  // the pitch on this screen: 1600

// Set once by init_video, to the surface the video-mode call returns; the display library owns it.
extern SDL_Surface *screen;
// 0 at start, one more at the end of each pass of the frame loop; wraps as a 32-bit counter.
extern int32_t frame_count;
