// Bitmap check: the header's dimensions bound what the loader allocates, and, for the forms
// stored one row after the other, the pixel data must fit between its offset and the file's end.
// Run-length forms can legitimately be any size (a run, a jump, an end mark), so only their
// dimensions are bounded.
#include "platform/bitmap_check.h"

struct bitmap_header {
    int64_t width, height;  // height made positive: a negative one only means top-down rows
    int bits;               // per pixel, as stored
    uint32_t compression;
    uint32_t pixel_offset;  // from the start of the file; 0 means right after the headers
    uint32_t info_size;
};

static uint32_t u16_at(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static uint32_t u32_at(const uint8_t *p) { return u16_at(p) | u16_at(p + 2) << 16; }

// OS/2 1.x headers (12 bytes) hold 16-bit unsigned sizes; Windows and OS/2 2.x ones 32-bit
// signed sizes followed by the compression. Fields past the header's own size read as 0.
static bool read_header(const uint8_t *head, size_t head_size, bitmap_header *h)
{
    if (head_size < 14 + 12 || head[0] != 'B' || head[1] != 'M')
        return false;
    h->pixel_offset = u32_at(head + 10);
    h->info_size = u32_at(head + 14);
    const uint8_t *info = head + 14;
    if (h->info_size == 12) {
        h->width = u16_at(info + 4);
        h->height = u16_at(info + 6);
        h->bits = (int)u16_at(info + 10);
        h->compression = bitmap_plain;
        return true;
    }
    if (h->info_size < 16 || head_size < 14 + 16)
        return false;
    h->width = (int32_t)u32_at(info + 4);
    h->height = (int32_t)u32_at(info + 8);
    if (h->height < 0)
        h->height = -h->height;
    h->bits = (int)u16_at(info + 14);
    h->compression = h->info_size >= 20 && head_size >= 14 + 20 ? u32_at(info + 16) : (uint32_t)bitmap_plain;
    return true;
}

// The loader widens pixels of fewer than 8 bits to 8; rows are padded to 4 bytes.
static int64_t surface_bytes(const bitmap_header &h)
{
    int64_t pixel_bytes = h.bits <= 8 ? 1 : h.bits <= 32 ? (h.bits + 7) / 8 : 4;
    int64_t pitch = (h.width * pixel_bytes + 3) / 4 * 4;
    return pitch * h.height;
}

// Every row but the last is padded to 4 bytes in the file; the last may end unpadded.
static int64_t stored_bytes(const bitmap_header &h)
{
    int64_t row_bits = h.width * h.bits;
    int64_t padded_row = (row_bits + 31) / 32 * 4;
    return padded_row * (h.height - 1) + (row_bits + 7) / 8;
}

bool bitmap_is_loadable(const uint8_t *head, size_t head_size, int64_t file_size)
{
    bitmap_header h = {};
    if (!read_header(head, head_size, &h))
        return false;
    // Past these the products below could overflow; they are far beyond the byte bound anyway.
    if (h.width < 0 || h.width > (1 << 30) || h.height > (1 << 30) || h.bits > 64)
        return false;
    if (h.width == 0 || h.height == 0)
        return true;
    if (surface_bytes(h) > bitmap_max_pixel_bytes)
        return false;
    bool stored_as_rows = h.compression == bitmap_plain || h.compression == bitmap_bitfields ||
                          h.compression == bitmap_alpha_bitfields;
    if (!stored_as_rows || h.bits == 0)
        return true;
    int64_t data_at = h.pixel_offset != 0 ? h.pixel_offset : 14 + (int64_t)h.info_size;
    return data_at <= file_size && stored_bytes(h) <= file_size - data_at;
}

// The count is the info header's ninth field, where the header holds it (all but OS/2 1.x's and
// the shortest OS/2 2.x ones).
bool bitmap_settle_header(uint8_t *head, size_t head_size)
{
    constexpr size_t count_at = 14 + 32;
    bitmap_header h = {};
    if (!read_header(head, head_size, &h) || h.info_size < 36 || head_size < count_at + 4)
        return false;
    if (h.bits != 1 && h.bits != 2 && h.bits != 4 && h.bits != 8)
        return false;
    uint32_t most = 1u << h.bits;
    if (u32_at(head + count_at) <= most)
        return false;
    for (int i = 0; i < 4; i++)
        head[count_at + (size_t)i] = (uint8_t)(most >> (8 * i));
    return true;
}
