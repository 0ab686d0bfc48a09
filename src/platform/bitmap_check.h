// Bitmap check: reads a Windows bitmap's header before the display library loads it, refuses a
// picture that is absurdly large or whose pixels cannot be in the file, and settles what the
// platforms' loaders would read each their own way, so that every build draws the same picture.
#pragma once
#include <cstddef>
#include <cstdint>

// The most the loader may allocate for one picture's pixels: 128 MiB, as 8192 x 4096 at
// 32 bits or 16384 x 8192 at 8 bits.
constexpr int64_t bitmap_max_pixel_bytes = 128LL << 20;

// The info header's compression field: the forms the loaders know.
enum bitmap_compression {
    bitmap_plain = 0,
    bitmap_rle8 = 1,
    bitmap_rle4 = 2,
    bitmap_bitfields = 3,
    bitmap_alpha_bitfields = 6,
};

// The file header and as much of the info header as fits in this many bytes is all it reads.
constexpr size_t bitmap_header_bytes = 14 + 124;

// `head` holds the file's first `head_size` bytes (fewer than bitmap_header_bytes only when the
// file is shorter); `file_size` is the whole file's. True when the loader may be given it.
bool bitmap_is_loadable(const uint8_t *head, size_t head_size, int64_t file_size);

// A paletted header (1, 2, 4 or 8 bits) whose colour count is beyond what its pixels can index,
// 2^bits, is given that count in `head`: one loader takes such a count as a whole palette of
// 256 entries, another refuses the file, and with 2^bits both draw what the first draws. True
// when `head` was changed.
bool bitmap_settle_header(uint8_t *head, size_t head_size);
