// Trail fade: every raw 16-bit element above 1 drops by one, 0 and 1 stay; on the widest
// vectors the CPU offers, chosen when the program starts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

typedef void (*trail_fade_path)(uint16_t *pixels, size_t count);
struct trail_fade_option {
    const char *name;
    trail_fade_path fade;
};

static inline uint16_t faded(uint16_t pixel) { return (uint16_t)(pixel - (pixel > 1)); }

void fade_pixels_portable(uint16_t *pixels, size_t count);
// Every path this CPU runs, widest first, the portable one last.
std::vector<trail_fade_option> fade_pixels_options(void);
// The fade the trail calls: the first of those; tests set it to compare the paths.
extern trail_fade_path fade_pixels;

// Adds the wider paths of the processor family the program is built for (x86/trail_fade_x86.cpp,
// or trail_fade_none.cpp where there are none), widest first, those this CPU runs.
void fade_pixels_options_cpu(std::vector<trail_fade_option> *widest_first);
