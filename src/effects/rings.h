// Interference rings: three windows sliding over one map of rings, added byte by byte.
#pragma once
#include <SDL.h>
#include <cstdint>

constexpr int ring_map_width = 3200;
constexpr int ring_map_height = 1200;
constexpr size_t ring_map_bytes = (size_t)ring_map_width * ring_map_height;

extern double colour_rates[3];
extern double window_rates[6];
extern uint8_t *ring_map;
extern SDL_Color ring_palette[20];

void prepare_rings(void);
void draw_rings_frame(void);
void compose_rings(SDL_Surface *surface, double column1, double row1, double column2, double row2,
                   double column3, double row3, const uint8_t *map);

// The map's parts, for start-up and for checking it: the fast build fills rows by runs between
// the squared distances where the value changes; the other evaluates the formula for every cell.
void draw_ring_rates(void);
void build_ring_map(uint8_t *map);
void build_ring_map_cell_by_cell(uint8_t *map);
uint8_t ring_cell(int row, int column);
uint8_t ring_value(int32_t d2);  // the formula, by squared distance from the centre
