// Windows bitmap reader of the web build. Takes what the native display library's loader takes:
// uncompressed bitmaps of 1, 2, 4, 8, 16, 24 and 32 bits (colour masks of the layouts it knows
// included) and run-length ones of 4 and 8 bits; refuses what the native show's bitmap check
// refuses; and converts as the native blit to a 5-6-5 screen does: each channel scaled to 8
// bits, then cut to its top 5 or 6 bits, pictures with alpha blended as that blit blends them.
#include "platform/web/web_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/bitmap_check.h"

static uint32_t le16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static uint32_t le32(const uint8_t *p) { return le16(p) | le16(p + 2) << 16; }

// A channel of `bits` bits scaled to 8 as the native blit scales it: v * 255 / (2^bits - 1),
// truncated, so 5-bit green 17 becomes 139 and lands on 6-bit 34; wider channels keep their
// top 8 bits.
static uint8_t widen(uint32_t value, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return (uint8_t)(value >> (bits - 8));
    return (uint8_t)(value * 255 / ((1u << bits) - 1));
}

static uint16_t to_565(uint8_t r, uint8_t g, uint8_t b)
{
    return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));  // truncated, never rounded
}

struct channel_mask {
    uint32_t mask;
    int shift, bits;
};

static channel_mask make_mask(uint32_t mask)
{
    channel_mask m = {mask, 0, 0};
    if (!mask)
        return m;
    while (!(mask >> m.shift & 1))
        m.shift++;
    while (m.shift + m.bits < 32 && (mask >> (m.shift + m.bits) & 1))
        m.bits++;
    return m;
}

static uint8_t channel(uint32_t pixel, const channel_mask &m)
{
    return widen((pixel & m.mask) >> m.shift, m.bits);
}

static void from_565(uint16_t p, int *r, int *g, int *b)
{
    *r = widen(p >> 11, 5), *g = widen(p >> 5 & 63, 6), *b = widen(p & 31, 5);
}

uint16_t blend_onto_565(uint32_t argb, uint16_t under)
{
    unsigned alpha = argb >> 27;  // 5 bits
    if (alpha == 0)
        return under;
    if (alpha == 31)
        return (uint16_t)((argb >> 8 & 0xf800) + (argb >> 5 & 0x7e0) + (argb >> 3 & 0x1f));
    // Green in the top half, red and blue in the bottom: all three blended in one multiply.
    uint32_t s = ((argb & 0xfc00) << 11) + (argb >> 8 & 0xf800) + (argb >> 3 & 0x1f);
    uint32_t d = ((uint32_t)under | (uint32_t)under << 16) & 0x07e0f81f;
    d += (s - d) * alpha >> 5;
    d &= 0x07e0f81f;
    return (uint16_t)(d | d >> 16);
}

// The native blit of any other layout with alpha: each channel moved toward the picture's by
// alpha / 255, truncated toward zero; a pixel of alpha 0 is left alone.
static uint16_t blend_in_8_bits(uint32_t argb, uint16_t under)
{
    int a = (int)(argb >> 24), r, g, b;
    if (a == 0)
        return under;
    from_565(under, &r, &g, &b);
    r += ((int)(argb >> 16 & 255) - r) * a / 255;
    g += ((int)(argb >> 8 & 255) - g) * a / 255;
    b += ((int)(argb & 255) - b) * a / 255;
    return to_565((uint8_t)r, (uint8_t)g, (uint8_t)b);
}

// The native blit of 10-bit channels (its general, slow path): the picture's channels first
// multiplied by alpha / 255, then added to the screen's times (255 - alpha) / 255, each truncated.
static uint16_t blend_premultiplied(uint32_t argb, uint16_t under)
{
    int a = (int)(argb >> 24), r, g, b;
    from_565(under, &r, &g, &b);
    auto mix = [a](int picture, int screen) {
        int own = a < 255 ? picture * a / 255 : picture;
        return (uint8_t)(own + (255 - a) * screen / 255);
    };
    return to_565(mix((int)(argb >> 16 & 255), r), mix((int)(argb >> 8 & 255), g), mix((int)(argb & 255), b));
}

uint16_t blend_bitmap_pixel(const bitmap_image &image, size_t i, uint16_t under)
{
    switch (image.blend) {
    case blend_argb_in_32_steps: return blend_onto_565(image.argb[i], under);
    case blend_by_255: return blend_in_8_bits(image.argb[i], under);
    case blend_premultiplied_10_bit: break;
    }
    return blend_premultiplied(image.argb[i], under);
}

constexpr uint32_t os2_v2_header = 64;  // bytes: OS/2 2.x's header, whose extra fields go unread

struct bitmap_header {
    int32_t w, h;
    bool top_down;
    int bits;
    uint32_t compression;
    uint32_t pixel_offset;
    uint32_t header_size;
    uint32_t palette_size;  // entries
    int palette_entry;      // bytes an entry: 3 in the oldest header, else 4
    uint32_t masks[4];      // red, green, blue, alpha
    size_t palette_offset;
};

static bool fail(const char **why, const char *reason)
{
    *why = reason;
    return false;
}

static void default_masks(bitmap_header *h)
{
    if (h->bits == 16) {
        h->masks[0] = 0x7c00, h->masks[1] = 0x03e0, h->masks[2] = 0x001f, h->masks[3] = 0;
    } else if (h->bits >= 24) {
        h->masks[0] = 0xff0000, h->masks[1] = 0x00ff00, h->masks[2] = 0x0000ff;
        h->masks[3] = h->bits == 32 ? 0xff000000 : 0;
    }
}

// Reads the masks of a BI_BITFIELDS header, as the native loader does: red, green and blue,
// and alpha from a 56-byte header up, right after the header's first 40 bytes (in a 40-byte
// header, where the palette would begin). The palette, if any, is read from the header's end all
// the same.
static bool read_masks(const uint8_t *file, size_t size, bitmap_header *h, const char **why)
{
    size_t at = 14 + 40;
    int count = h->header_size >= 56 ? 4 : 3;
    if (at + 4 * (size_t)count > size)
        return fail(why, "truncated colour masks");
    for (int i = 0; i < count; i++)
        h->masks[i] = le32(file + at + 4 * i);
    return true;
}

// The layouts the native loader makes surfaces of, by depth: red, green, blue and alpha masks.
// No masks at all (none read) make the first of each depth's; masks of any other layout, or
// alpha at 24 bits, are not taken.
struct mask_layout {
    int bits;
    uint32_t masks[4];
};
static const mask_layout loader_layouts[] = {
    {16, {0xf800, 0x07e0, 0x001f, 0}},      {16, {0x001f, 0x07e0, 0xf800, 0}},
    {16, {0x7c00, 0x03e0, 0x001f, 0}},      {16, {0x001f, 0x03e0, 0x7c00, 0}},
    {16, {0x0f00, 0x00f0, 0x000f, 0xf000}}, {16, {0xf000, 0x0f00, 0x00f0, 0x000f}},
    {16, {0x000f, 0x00f0, 0x0f00, 0xf000}}, {16, {0x00f0, 0x0f00, 0xf000, 0x000f}},
    {16, {0x7c00, 0x03e0, 0x001f, 0x8000}}, {16, {0xf800, 0x07c0, 0x003e, 0x0001}},
    {16, {0x001f, 0x03e0, 0x7c00, 0x8000}}, {16, {0x003e, 0x07c0, 0xf800, 0x0001}},
    {24, {0xff0000, 0x00ff00, 0x0000ff, 0}}, {24, {0x0000ff, 0x00ff00, 0xff0000, 0}},
    {32, {0xff0000, 0x00ff00, 0x0000ff, 0}}, {32, {0xff000000, 0xff0000, 0xff00, 0}},
    {32, {0x0000ff, 0x00ff00, 0xff0000, 0}}, {32, {0xff00, 0xff0000, 0xff000000, 0}},
    {32, {0xff0000, 0x00ff00, 0x0000ff, 0xff000000}}, {32, {0xff000000, 0xff0000, 0xff00, 0xff}},
    {32, {0x0000ff, 0x00ff00, 0xff0000, 0xff000000}}, {32, {0xff00, 0xff0000, 0xff000000, 0xff}},
    {32, {0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000}},
};

static bool known_masks(bitmap_header *h)
{
    uint32_t *m = h->masks;
    if (h->bits < 16)
        return true;
    if (h->bits == 24)
        m[3] = 0;  // not looked at
    bool none = !m[0] && !m[1] && !m[2] && !m[3];
    for (const mask_layout &layout : loader_layouts) {
        if (layout.bits != h->bits)
            continue;
        if (none)
            memcpy(m, layout.masks, sizeof layout.masks);
        if (memcmp(m, layout.masks, sizeof layout.masks) == 0)
            return true;
    }
    return false;
}

static bool read_header(const uint8_t *file, size_t size, bitmap_header *h, const char **why)
{
    if (size < 14 + 12 || file[0] != 'B' || file[1] != 'M')
        return fail(why, "not a bitmap");
    h->pixel_offset = le32(file + 10);
    h->header_size = le32(file + 14);
    memset(h->masks, 0, sizeof h->masks);
    if (h->header_size == 12) {  // the oldest header: 16-bit sizes, 3-byte palette entries
        h->w = (int32_t)le16(file + 18);
        h->h = (int32_t)le16(file + 20);
        h->bits = (int)le16(file + 24);
        h->compression = 0;
        h->palette_size = 0;
        h->palette_entry = 3;
    } else {
        if (h->header_size < 40 || h->header_size > 1024 || 14 + (size_t)h->header_size > size)
            return fail(why, "bad or truncated header");
        h->w = (int32_t)le32(file + 18);
        h->h = (int32_t)le32(file + 22);
        h->bits = (int)le16(file + 28);
        h->compression = le32(file + 30);
        h->palette_size = le32(file + 46);
        h->palette_entry = 4;
    }
    h->palette_offset = 14 + (size_t)h->header_size;
    h->top_down = h->h < 0;
    if (h->h == INT32_MIN || h->w <= 0 || h->h == 0)
        return fail(why, "bad dimensions");
    if (h->top_down)
        h->h = -h->h;
    // Run-length data is decoded; every other compression (alpha masks, or one the loader does not
    // know) is read as plain rows. Only BI_RGB has the default masks, and only BI_BITFIELDS
    // outside OS/2's 64-byte header has masks of its own; the rest have none.
    switch (h->compression) {
    case bitmap_plain:
        default_masks(h);
        break;
    case bitmap_rle8:
    case bitmap_rle4:
        break;
    case bitmap_bitfields:
        if (h->header_size != os2_v2_header && !read_masks(file, size, h, why))
            return false;
        break;
    default:
        break;
    }
    if (!known_masks(h))
        return fail(why, "unknown pixel format");
    switch (h->bits) {
    case 1: case 2: case 4: case 8:
        if (h->palette_size == 0 || h->palette_size > (1u << h->bits))
            h->palette_size = 1u << h->bits;
        break;
    case 16: case 24: case 32:
        h->palette_size = 0;
        break;
    default:
        return fail(why, "unsupported depth");
    }
    return true;
}

static uint32_t palette_colour(const uint8_t *file, size_t size, const bitmap_header &h, uint32_t index,
                               bool *ok)
{
    size_t at = h.palette_offset + (size_t)index * (size_t)h.palette_entry;
    if (index >= h.palette_size || at + 3 > size) {
        *ok = false;
        return 0;
    }
    return (uint32_t)file[at + 2] << 16 | (uint32_t)file[at + 1] << 8 | file[at];  // stored B, G, R
}

static uint32_t read_pixel(const uint8_t *row, int x, int bits)
{
    switch (bits) {
    case 1: return row[x >> 3] >> (7 - (x & 7)) & 1;
    case 2: return row[x >> 2] >> (6 - 2 * (x & 3)) & 3;
    case 4: return row[x >> 1] >> (x & 1 ? 0 : 4) & 15;
    case 8: return row[x];
    case 16: return le16(row + 2 * x);
    case 24: return (uint32_t)row[3 * x] | (uint32_t)row[3 * x + 1] << 8 | (uint32_t)row[3 * x + 2] << 16;
    default: return le32(row + 4 * x);
    }
}

// A picture with an alpha mask is blended; but a plain 32-bit one (BI_RGB, alpha in the top
// byte by default) whose alpha bytes are all 0 counts as opaque, as the native loader has it.
static bool has_real_alpha(const uint8_t *pixels, size_t row_bytes, const bitmap_header &h)
{
    if (!h.masks[3])
        return false;
    if (h.compression != bitmap_plain)
        return true;
    for (int y = 0; y < h.h; y++)
        for (int x = 0; x < h.w; x++)
            if (read_pixel(pixels + (size_t)y * row_bytes, x, 32) & h.masks[3])
                return true;
    return false;
}

// Which of the native blit's ways of blending the picture's layout takes.
static bitmap_blend blend_by(const bitmap_header &h)
{
    const uint32_t *m = h.masks;
    if (h.bits == 32 && m[0] == 0xff0000 && m[1] == 0xff00 && m[2] == 0xff && m[3] == 0xff000000)
        return blend_argb_in_32_steps;
    return m[3] == 0xc0000000 ? blend_premultiplied_10_bit : blend_by_255;
}

static bool convert_pixels(const uint8_t *file, size_t size, const bitmap_header &h, bitmap_image *out,
                           const char **why)
{
    const int kept_w = out->w, kept_h = out->h;
    size_t row_bytes = (((size_t)h.w * (size_t)h.bits + 31) / 32) * 4;
    const uint8_t *pixels = file + h.pixel_offset;
    if (h.pixel_offset > size || row_bytes * (size_t)h.h > size - h.pixel_offset)
        return fail(why, "truncated pixel data");
    channel_mask m[4] = {make_mask(h.masks[0]), make_mask(h.masks[1]), make_mask(h.masks[2]), make_mask(h.masks[3])};
    out->blended = has_real_alpha(pixels, row_bytes, h);
    out->blend = blend_by(h);
    size_t count = (size_t)kept_w * (size_t)kept_h;
    if (out->blended)
        out->argb = (uint32_t *)malloc(count * sizeof(uint32_t));
    else
        out->rgb565 = (uint16_t *)malloc(count * sizeof(uint16_t));
    if (!out->argb && !out->rgb565)
        return fail(why, "out of memory");
    const bool checked = h.bits <= 8;  // palette indices must be in the palette, seen or not
    for (int y = 0; y < (checked ? h.h : kept_h); y++) {
        const uint8_t *row = pixels + (size_t)(h.top_down ? y : h.h - 1 - y) * row_bytes;
        for (int x = 0; x < (checked ? h.w : kept_w); x++) {
            uint32_t p = read_pixel(row, x, h.bits);
            if (h.bits <= 8) {
                bool ok = true;
                p = palette_colour(file, size, h, p, &ok);
                if (!ok)
                    return fail(why, "a pixel's colour is not in the palette");
            }
            if (x >= kept_w || y >= kept_h)
                continue;  // checked above, never seen
            uint8_t r = h.bits <= 8 ? (uint8_t)(p >> 16) : channel(p, m[0]);
            uint8_t g = h.bits <= 8 ? (uint8_t)(p >> 8) : channel(p, m[1]);
            uint8_t b = h.bits <= 8 ? (uint8_t)p : channel(p, m[2]);
            size_t i = (size_t)y * (size_t)kept_w + (size_t)x;
            if (out->blended)
                out->argb[i] = (uint32_t)channel(p, m[3]) << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
            else
                out->rgb565[i] = to_565(r, g, b);
        }
    }
    return true;
}

// The palette as 5-6-5 pixels, all 256 entries: those past the file's palette are black, as
// the native blit maps them.
static bool palette_565(const uint8_t *file, size_t size, const bitmap_header &h, uint16_t table[256])
{
    for (uint32_t i = 0; i < 256; i++) {
        bool ok = true;
        uint32_t c = i < h.palette_size ? palette_colour(file, size, h, i, &ok) : 0;
        if (!ok)
            return false;
        table[i] = to_565((uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c);
    }
    return true;
}

// Run-length data as the native loader lays it out, whatever the header's depth: each index a
// byte of the surface's rows (8 bits a pixel up to 8 bits, else the depth's own bytes), rows
// padded to 4 bytes, the file's first row at the bottom. A run past a row's end goes on into the
// padding and the row below; whatever falls outside the rows is dropped; bytes no run reaches
// stay 0. False unless the data ends with its end mark.
// Only the top rows are kept (`rows` holds them): every byte a run writes lies at or after the
// start of its row, so the rows below the kept ones never reach into them.
static bool lay_out_run_length(const uint8_t *data, const uint8_t *stop, bool four, int64_t pitch, int64_t all_rows,
                               std::vector<uint8_t> *rows)
{
    const int64_t end = (int64_t)rows->size();
    int64_t row = (all_rows - 1) * pitch, x = 0;  // byte offsets into all the rows, as the loader keeps them
    auto put = [&](uint8_t index) {
        int64_t at = row + x++;
        if (at >= 0 && at < end)
            (*rows)[(size_t)at] = index;
    };
    const uint8_t *p = data;
    while (stop - p >= 2) {
        uint8_t n = *p++, value = *p++;
        if (n) {  // a run: one index, or two 4-bit ones in turn
            for (int i = 0; i < n; i++)
                put(four ? (i & 1 ? value & 15 : value >> 4) : value);
        } else if (value == 0) {  // end of line
            x = 0;
            row -= pitch;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // a jump right and up
            if (stop - p < 2)
                break;
            x += *p++;
            row -= pitch * *p++;
        } else {  // `value` indices stored as they are, padded to a whole 16-bit word
            size_t bytes = four ? (value + 1u) / 2 : value;
            if ((size_t)(stop - p) < bytes + (bytes & 1))
                break;
            for (int i = 0; i < value; i++)
                put(four ? (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
            p += bytes + (bytes & 1);
        }
    }
    return false;
}

// The laid-out rows as the screen shows them: palette indices (entries past the file's palette
// black, as the native blit maps them), or pixels of the depth's default layout.
static bool convert_run_length(const uint8_t *file, size_t size, const bitmap_header &h, bitmap_image *out,
                               const char **why)
{
    uint16_t table[256];
    if (!palette_565(file, size, h, table))
        return fail(why, "truncated palette");
    if (h.pixel_offset > size)
        return fail(why, "truncated pixel data");
    const int pixel_bytes = h.bits <= 8 ? 1 : h.bits / 8;
    const int64_t pitch = ((int64_t)h.w * pixel_bytes + 3) / 4 * 4;
    const int kept_w = out->w, kept_h = out->h;
    std::vector<uint8_t> rows((size_t)(pitch * kept_h), 0);
    if (!lay_out_run_length(file + h.pixel_offset, file + size, h.compression == bitmap_rle4, pitch, h.h, &rows))
        return fail(why, "run-length data without its end mark");
    out->rgb565 = (uint16_t *)malloc((size_t)kept_w * (size_t)kept_h * sizeof(uint16_t));
    if (!out->rgb565)
        return fail(why, "out of memory");
    channel_mask m[3] = {make_mask(h.masks[0]), make_mask(h.masks[1]), make_mask(h.masks[2])};
    for (int y = 0; y < kept_h; y++)
        for (int x = 0; x < kept_w; x++) {
            const uint8_t *at = &rows[(size_t)(y * pitch + x * pixel_bytes)];
            uint32_t p = 0;
            for (int i = pixel_bytes - 1; i >= 0; i--)
                p = p << 8 | at[i];
            out->rgb565[(size_t)y * (size_t)kept_w + (size_t)x] =
                pixel_bytes == 1 ? table[p] : to_565(channel(p, m[0]), channel(p, m[1]), channel(p, m[2]));
        }
    return true;
}

bool decode_bitmap(const uint8_t *file, size_t size, bitmap_image *out, const char **why, int most_w, int most_h)
{
    *out = bitmap_image();
    bitmap_header h;
    if (!bitmap_is_loadable(file, std::min(size, bitmap_header_bytes), (int64_t)size))
        return fail(why, "refused by the bitmap check (over 128 MiB of pixels, or pixels that cannot be in the file)");
    if (!read_header(file, size, &h, why))
        return false;
    out->w = std::min(h.w, std::max(most_w, 1));
    out->h = std::min(h.h, std::max(most_h, 1));
    bool run_length = h.compression == bitmap_rle8 || h.compression == bitmap_rle4;
    if (!(run_length ? convert_run_length : convert_pixels)(file, size, h, out, why)) {
        free_bitmap(out);
        return false;
    }
    out->full_w = h.w;
    out->full_h = h.h;
    return true;
}

void free_bitmap(bitmap_image *image)
{
    free(image->rgb565);
    free(image->argb);
    *image = bitmap_image();
}
