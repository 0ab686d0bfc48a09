// A frame of the show's own interference rings, composed off-screen by the effect's own code:
// a picture drawn over it shows exactly the colours that the rings scene shows.
#pragma once
#include "canvas.h"

// Fills an 800x600 canvas with the frame whose three windows sit at these positions (0..1,
// column then row for each window, as the effect places them); false without memory.
bool draw_ring_frame(canvas &c, const double positions[6]);
// The colour of a pixel whose two bytes both hold `sum` (0..18, three map cells added), as the
// screen reads the effect's bytes.
rgb ring_colour(int sum);
