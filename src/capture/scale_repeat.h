// Scale by repeat: the library's resample of the whole-pixel enlargement (8-bit RGB to studio
// YUV 4:2:0, bilinear, bit-exact), worked out on the screen's own pixels and rows, byte for
// byte the library's pictures, without making the enlargement.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "capture/scale.h"

// False for a geometry this does not cover; the library's resample does it then.
bool repeat_open(int screen_w, int screen_h, const scale_fit &fit, bool bt709);
// Fills fit's place in frame, YUV 4:2:0, in bands of rows (bands.h).
void repeat_screen(SDL_Surface *screen, AVFrame *frame);
void repeat_close(void);
// The pass across in blocks of eight output samples: a block whose taps all lie within the 8
// samples from base gets each output's pairs of samples by a byte shuffle of those 8 (shuffle:
// 32 bytes a pair of taps); one that reaches farther (base -1) gathers them.
struct across_blocks {
    std::vector<int32_t> base;
    std::vector<uint8_t> shuffle;
};

// Output samples 0..n - 1 of a row filtered across (pairs: the taps' pairs of 16-bit weights,
// pair by pair for all samples; samples padded by 8): a path of capture_paths.
typedef void (*across_path)(const int16_t *samples, const int32_t *first, const int32_t *pairs, int pair_count,
                            int n, const across_blocks &blocks, int16_t *out);
void across_portable(const int16_t *samples, const int32_t *first, const int32_t *pairs, int pair_count, int n,
                     const across_blocks &blocks, int16_t *out);
// Output samples from..n - 1 one by one: the vector paths' ragged end.
void across_one_by_one(const int16_t *samples, const int32_t *first, const int32_t *pairs, int pair_count, int n,
                       int from, int16_t *out);

// n output samples, each the weighted sum of size rows (up to 8 rows and weights; past 4 the
// weights past size are 0) to 8 bits: a path of capture_paths.
typedef void (*down_path)(const int16_t *const *rows, const int *w, int size, uint8_t *out, int n);
void down_portable(const int16_t *const *rows, const int *w, int size, uint8_t *out, int n);
