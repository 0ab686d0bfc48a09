// A 5x7 bitmap font of our own, for the pictures' titles and credits.
#pragma once

// The rows of a glyph, top first, 5 bits each (bit 4 the leftmost column); null if none.
const unsigned char *glyph_rows(char c);
constexpr int glyph_width = 5;
constexpr int glyph_height = 7;
