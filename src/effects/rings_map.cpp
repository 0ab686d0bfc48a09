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

// The value a cell takes from a squared distance on, up to the next step's distance.
struct ring_step {
    int32_t from;
    uint8_t value;
};
constexpr int ring_steps_max = 64;  // the map's distances hold about two dozen steps
static ring_step ring_steps[ring_steps_max];
static int ring_step_count;

// Distance scale: the double with bit pattern 3E920CE74034EA17.
constexpr double ring_k = 0x1.20ce74034ea17p-22;
constexpr int ring_centre = 1600;  // both row and column; the row lies below the map
constexpr int32_t nearest_d2 = 401 * 401;    // row 1199, column 1600
constexpr int32_t farthest_d2 = 2 * 1600 * 1600;  // row 0, column 0
// Samples of the formula this far apart in squared distance: over the map the value changes 23
// times, each change more than 40,000 past the one before, so no run of one value hides between
// two samples.
constexpr int32_t step_sample_spacing = 4096;

static double draw_rate(double divisor) { return (double)(rand() % 1000 + 1) / divisor; }

void draw_ring_rates(void)
{
    for (double &rate : colour_rates)
        rate = draw_rate(1300000);
    for (double &rate : window_rates)
        rate = draw_rate(5000);
}

// A cell depends only on its squared distance from the centre.
uint8_t ring_value(int32_t d2)
{
    double angle = sqrt((double)d2 * ring_k) * 12;
    double v = (sin(angle) + 1) * 20 / 6;
    return (uint8_t)(int16_t)v;
}

uint8_t ring_cell(int row, int column)
{
    int32_t dr = row - ring_centre, dc = column - ring_centre;
    return ring_value(dr * dr + dc * dc);
}

// The first squared distance in (low, high] whose value differs from low's, which high's does.
static int32_t first_change(int32_t low, int32_t high)
{
    uint8_t before = ring_value(low);
    while (high - low > 1) {
        int32_t middle = low + (high - low) / 2;
        if (ring_value(middle) == before)
            low = middle;
        else
            high = middle;
    }
    return high;
}

// Every change of value over the map's distances, each one found by the formula itself: the
// samples show where a value changes and halving the gap finds the exact distance. False when
// the changes do not fit the table.
static bool find_ring_steps(void)
{
    ring_step_count = 0;
    ring_steps[ring_step_count++] = {nearest_d2, ring_value(nearest_d2)};
    for (int32_t low = nearest_d2; low < farthest_d2;) {
        int32_t high = low + step_sample_spacing < farthest_d2 ? low + step_sample_spacing : farthest_d2;
        if (ring_value(high) == ring_steps[ring_step_count - 1].value) {
            low = high;
            continue;
        }
        if (ring_step_count == ring_steps_max)
            return false;
        int32_t change = first_change(low, high);
        ring_steps[ring_step_count++] = {change, ring_value(change)};
        low = change;
    }
    return true;
}

// The smallest column distance whose square reaches n, in integers.
static int32_t columns_to_reach(int32_t n)
{
    if (n <= 0)
        return 0;
    int32_t s = (int32_t)sqrt((double)n);
    while ((int64_t)s * s < n)
        s++;
    while (s > 0 && (int64_t)(s - 1) * (s - 1) >= n)
        s--;
    return s;
}

// Each step covers the column distances from where the squared distance reaches its start to
// where it reaches the next step's; a run of distances fills a run on each side of the centre.
static void fill_ring_row(uint8_t *row, int32_t dr2)
{
    for (int i = 0; i < ring_step_count; i++) {
        int32_t near = columns_to_reach(ring_steps[i].from - dr2);
        int32_t far = i + 1 < ring_step_count ? columns_to_reach(ring_steps[i + 1].from - dr2) : ring_centre + 1;
        if (far > ring_centre + 1)
            far = ring_centre + 1;  // column 0 is the farthest
        if (near >= far)
            continue;
        memset(row + ring_centre + 1 - far, ring_steps[i].value, (size_t)(far - near));
        int32_t right_far = far < ring_centre ? far : ring_centre;  // column 3199 is the last
        if (near < right_far)
            memset(row + ring_centre + near, ring_steps[i].value, (size_t)(right_far - near));
    }
}

void build_ring_map_cell_by_cell(uint8_t *map)
{
    for (int r = 0; r < ring_map_height; r++)
        for (int c = 0; c < ring_map_width; c++)
            map[(size_t)r * ring_map_width + c] = ring_cell(r, c);
}

void build_ring_map(uint8_t *map)
{
    if (!find_ring_steps()) {
        build_ring_map_cell_by_cell(map);
        return;
    }
    for (int r = 0; r < ring_map_height; r++) {
        int32_t dr = r - ring_centre;
        fill_ring_row(map + (size_t)r * ring_map_width, dr * dr);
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
