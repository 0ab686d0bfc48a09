// The capture's x86 paths (vector_paths.h), built only for x86 processors.
#pragma once
#include "capture/vector_paths.h"

void rows_to_yuv_sse2(SDL_Surface *screen, int row, uint8_t *const planes[3], const int linesize[3]);
// Columns from col in steps of 16 of rows row and row + 1; returns the column it stopped at.
int columns_to_yuv_sse2(SDL_Surface *screen, int row, int col, uint8_t *const planes[3], const int linesize[3]);
void rows_to_yuv_avx2(SDL_Surface *screen, int row, uint8_t *const planes[3], const int linesize[3]);
void across_avx2(const int16_t *samples, const int32_t *first, const int32_t *pairs, int pair_count, int n,
                 const across_blocks &blocks, int16_t *out);
void down_avx2(const int16_t *const *rows, const int *w, int size, uint8_t *out, int n);
