// Trail fade: every raw 16-bit element above 1 drops by one, 0 and 1 stay; on the widest
// vectors the CPU offers, chosen when the fade first runs.
#pragma once
#include <cstddef>
#include <cstdint>

typedef void (*trail_fade_path)(uint16_t *pixels, size_t count);

// The fade the trail calls; set on the first call, and by tests to compare the paths.
extern trail_fade_path fade_pixels;

void fade_pixels_portable(uint16_t *pixels, size_t count);
#if defined(__x86_64__) && defined(__GNUC__)
#define TRAIL_FADE_WIDE 1
void fade_pixels_avx2(uint16_t *pixels, size_t count);    // needs AVX2
void fade_pixels_avx512(uint16_t *pixels, size_t count);  // needs AVX-512BW
#endif
trail_fade_path widest_fade_pixels(void);
