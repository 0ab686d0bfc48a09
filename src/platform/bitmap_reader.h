// Bitmap reader: what the display library's loader reads a checked bitmap file through, the
// file's own bytes but for its header, given as the bitmap check settled it.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>

// Takes `file` (at its start) and closes it with itself; the header is the file's first
// `head_size` bytes (at most bitmap_header_bytes), settled. None when it cannot be made.
SDL_RWops *settled_bitmap_reader(SDL_RWops *file, const uint8_t *head, size_t head_size);
