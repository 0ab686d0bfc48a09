// Ring map: the nine random rates and the 3200x1200 map of ring values 0..6, built once at
// start-up before the display opens.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "effects/rings.h"

double colour_rates[3];
double window_rates[6];
uint8_t *ring_map;

// Distance scale: the double with bit pattern 3E920CE74034EA17.
constexpr double ring_k = 0x1.20ce74034ea17p-22;
constexpr int ring_centre = 1600;  // both row and column; the row lies below the map

static double draw_rate(double divisor) { return (double)(rand() % 1000 + 1) / divisor; }

void draw_ring_rates(void)
{
    for (double &rate : colour_rates)
        rate = draw_rate(1300000);
    for (double &rate : window_rates)
        rate = draw_rate(5000);
}

// A cell depends only on its squared distance from the centre.
static uint8_t cell_at_distance(int32_t d2)
{
    double angle = sqrt((double)d2 * ring_k) * 12;
    double v = (sin(angle) + 1) * 20 / 6;
    return (uint8_t)(int16_t)v;
}

uint8_t ring_cell(int row, int column)
{
    int32_t dr = row - ring_centre, dc = column - ring_centre;
    return cell_at_distance(dr * dr + dc * dc);
}

// Two exact symmetries cut the sines to under a third: the squared distance is the same for
// (r, c) and (c, r), and for columns c and 3200 - c.
void build_ring_map(uint8_t *map)
{
    for (int r = 0; r < ring_map_height; r++)
        for (int c = r; c <= ring_centre; c++)
            map[(size_t)r * ring_map_width + c] = ring_cell(r, c);
    for (int r = 1; r < ring_map_height; r++)
        for (int c = 0; c < r; c++)
            map[(size_t)r * ring_map_width + c] = map[(size_t)c * ring_map_width + r];
    for (int r = 0; r < ring_map_height; r++) {
        uint8_t *row = map + (size_t)r * ring_map_width;
        for (int c = ring_centre + 1; c < ring_map_width; c++)
            row[c] = row[ring_map_width - c];
    }
}

void prepare_rings(void)
{
    draw_ring_rates();
    ring_map = (uint8_t *)malloc(ring_map_bytes);
    if (!ring_map) {
        fprintf(stderr, "Out of memory\n");
        exit(1);
    }
    build_ring_map(ring_map);
}
