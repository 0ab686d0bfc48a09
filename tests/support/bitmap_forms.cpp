// Bitmap forms: the file header, one of the three info headers (OS/2's 12 bytes, Windows' 40,
// its v4 108 and v5 124), a two-colour palette or bit masks, and the rows, bottom-up unless
// the height is negative.
#include "support/bitmap_forms.h"

#include <fstream>

// Builds whole bitmap files in memory as byte strings. make_bitmap turns a form into a layout,
// which the row and header helpers then read, so what sets one form apart is decided in one place.
// The rows are made before the info header because it records their size, and the file header
// comes last because it holds offsets summed from the other parts' lengths. The names here stand
// in the order of the enum, so a form is also the index of its name.
const char *const bitmap_form_names[bmp_form_count] = {
    "1bit", "4bit", "8bit", "rle4", "rle8", "16bit_bitfields", "24bit", "32bit_bitfields",
    "os2_8bit", "os2_24bit", "v4_24bit", "v5_32bit", "top_down"};

// Shifts put the low byte first whatever the machine's own byte order: 0x1234 becomes 34 12. Bits
// above the sixteenth are dropped.
static void put16(std::string &b, uint32_t v)
{
    b += (char)(v & 0xff);
    b += (char)((v >> 8) & 0xff);
}

// Low half first, so 2835 (0x0b13) becomes 13 0b 00 00. A negative number cast to unsigned keeps
// its two's complement bytes: -2 becomes fe ff ff ff.
static void put32(std::string &b, uint32_t v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// The defaults are the plain 24-bit Windows form, so layout_of sets only what differs from it.
// Compression is 0 for none, 1 for RLE8, 2 for RLE4 and 3 for bit masks.
struct layout {
    int info_size = 40, bits = 24, compression = 0, palette_entries = 0, palette_entry_bytes = 4;
    bool masks = false, top_down = false;
};

static layout layout_of(bitmap_form form)
{
    layout l;
    switch (form) {
    case bmp_1bit: l.bits = 1; l.palette_entries = 2; break;
    case bmp_4bit: l.bits = 4; l.palette_entries = 2; break;
    case bmp_8bit: l.bits = 8; l.palette_entries = 2; break;
    case bmp_rle4: l.bits = 4; l.palette_entries = 2; l.compression = 2; break;
    case bmp_rle8: l.bits = 8; l.palette_entries = 2; l.compression = 1; break;
    case bmp_16bit_bitfields: l.bits = 16; l.compression = 3; l.masks = true; break;
    case bmp_24bit: break;
    case bmp_32bit_bitfields: l.bits = 32; l.compression = 3; l.masks = true; break;
    // OS/2 palette entries are blue, green, red with no fourth byte; a padding byte here would
    // shift the second entry and the pixels.
    case bmp_os2_8bit: l.info_size = 12; l.bits = 8; l.palette_entries = 2; l.palette_entry_bytes = 3; break;
    case bmp_os2_24bit: l.info_size = 12; break;
    case bmp_v4_24bit: l.info_size = 108; break;
    case bmp_v5_32bit: l.info_size = 124; l.bits = 32; l.compression = 3; l.masks = true; break;
    case bmp_top_down: l.top_down = true; break;
    case bmp_form_count: break;
    }
    return l;
}

// Runs of palette index 1 (a byte of two 4-bit indexes for RLE4), an end of line after each
// row, an end of bitmap after the last.
static std::string rle_rows(int w, int h, bool four_bits)
{
    std::string rows;
    for (int y = 0; y < h; y++) {
        // A run's count is one byte, so wider rows take several runs: a width of 600 gives 255,
        // 255 and 90. The count is in pixels for RLE4 too, not in bytes.
        for (int left = w; left > 0; left -= 255) {
            rows += (char)(left < 255 ? left : 255);
            rows += (char)(four_bits ? 0x11 : 0x01);
        }
        // The length is passed because the text starts with a zero byte and would otherwise be
        // read as an empty string.
        rows += std::string("\0\0", 2);
    }
    return rows + std::string("\0\1", 2);
}

// Bytes go blue, green, red. In 16 bits the colour is cut to 5, 6 and 5 bits: 255, 128, 0 becomes
// 31, 32, 0, packed as 0xfc00 and stored 00 fc. Depths of 8 bits and below never come here, so the
// last branch is the 32-bit one, with full alpha.
static std::string one_pixel(const layout &l, bitmap_colour c)
{
    std::string p;
    if (l.bits == 16)
        put16(p, (uint32_t)(c.r >> 3) << 11 | (uint32_t)(c.g >> 2) << 5 | (uint32_t)(c.b >> 3));
    else if (l.bits == 24)
        p = {(char)c.b, (char)c.g, (char)c.r};
    else
        p = {(char)c.b, (char)c.g, (char)c.r, (char)0xff};
    return p;
}

// One row is built and repeated, as all rows are alike; the same bytes therefore serve bottom-up
// and top-down files.
static std::string plain_rows(const layout &l, int w, int h, bitmap_colour c)
{
    std::string row;
    if (l.bits < 8) {
        uint8_t all_ones = l.bits == 1 ? 0xff : 0x11;  // every pixel palette index 1
        // Rounds up to whole bytes: 10 pixels take 2 bytes at 1 bit and 5 bytes at 4 bits.
        row.assign((size_t)(w * l.bits + 7) / 8, (char)all_ones);
    } else if (l.bits == 8) {
        row.assign((size_t)w, '\1');
    } else {
        std::string pixel = one_pixel(l, c);
        for (int x = 0; x < w; x++)
            row += pixel;
    }
    // The format wants each row to fill a multiple of four bytes: 5 pixels of 24 bits are 15
    // bytes, padded to 16.
    row.resize((row.size() + 3) / 4 * 4, '\0');
    std::string rows;
    for (int y = 0; y < h; y++)
        rows += row;
    return rows;
}

static std::string info_header(const layout &l, int w, int h, size_t image_bytes)
{
    std::string info;
    put32(info, (uint32_t)l.info_size);
    // The OS/2 header holds 16-bit dimensions and ends after the bit depth, so compression, image
    // size and palette count have no place in it.
    if (l.info_size == 12) {
        put16(info, (uint32_t)w);
        put16(info, (uint32_t)h);
        put16(info, 1);
        put16(info, (uint32_t)l.bits);
        return info;
    }
    put32(info, (uint32_t)w);
    put32(info, (uint32_t)(l.top_down ? -h : h));
    put16(info, 1);
    put16(info, (uint32_t)l.bits);
    put32(info, (uint32_t)l.compression);
    put32(info, (uint32_t)image_bytes);
    put32(info, 2835);  // 72 dots an inch
    put32(info, 2835);
    put32(info, (uint32_t)l.palette_entries);
    put32(info, 0);
    bool v4 = l.info_size >= 108;
    // With the 40-byte header the masks follow it as 12 more bytes, so this string is 52 long
    // while its size field says 40. In v4 and v5 they lie inside the header, and are written as
    // zeros when unused to keep later fields in place.
    if (v4 || l.masks) {  // red, green, blue masks (then alpha in v4 and v5)
        uint32_t red = l.bits == 16 ? 0xf800 : 0xff0000, green = l.bits == 16 ? 0x7e0 : 0xff00;
        uint32_t blue = l.bits == 16 ? 0x1f : 0xff;
        put32(info, l.masks ? red : 0);
        put32(info, l.masks ? green : 0);
        put32(info, l.masks ? blue : 0);
    }
    if (v4) {
        put32(info, l.masks && l.bits == 32 ? 0xff000000u : 0);
        put32(info, 0x73524742);  // 'sRGB'
        info.append(36 + 12, '\0');  // end points and gamma, unused with sRGB
    }
    if (l.info_size == 124)
        info.append(16, '\0');  // intent, profile offset and size, reserved
    return info;
}

std::string make_bitmap(bitmap_form form, int w, int h, bitmap_colour colour)
{
    layout l = layout_of(form);
    std::string pixels = l.compression == 1 || l.compression == 2 ? rle_rows(w, h, l.compression == 2)
                                                                   : plain_rows(l, w, h, colour);
    std::string info = info_header(l, w, h, pixels.size());
    std::string palette;
    // Entry 0 is black and entry 1 the colour, matching rows that use index 1 throughout.
    for (int i = 0; i < l.palette_entries; i++) {
        bitmap_colour entry = i == 0 ? bitmap_colour{0, 0, 0} : colour;
        palette += {(char)entry.b, (char)entry.g, (char)entry.r};
        if (l.palette_entry_bytes == 4)
            palette += '\0';
    }
    // Taken from the real lengths, so masks after the header are counted. A 5 x 2 bmp_8bit file
    // has 14 + 40 + 8 = 62 bytes before its pixels, and 78 with its two 8-byte rows.
    size_t offset = 14 + info.size() + palette.size();
    std::string file = "BM";
    put32(file, (uint32_t)(offset + pixels.size()));
    put32(file, 0);
    put32(file, (uint32_t)offset);
    return file + info + palette + pixels;
}

// Expects a whole file as make_bitmap returns it. The size fields are left alone too, and the
// height's sign is the caller's: a top-down file needs a negative one to stay so.
std::string with_header_size(const std::string &bitmap, int32_t w, int32_t h)
{
    std::string b = bitmap, field;
    // Byte 14 is the low byte of the info header's size, which tells 12 from 40, 108 and 124. The
    // dimensions start at 18, after that four-byte field.
    bool os2 = (uint8_t)b[14] == 12;
    if (os2) {
        put16(field, (uint32_t)w);
        put16(field, (uint32_t)h);
        b.replace(18, 4, field);
    } else {
        put32(field, (uint32_t)w);
        put32(field, (uint32_t)h);
        b.replace(18, 8, field);
    }
    return b;
}

std::string with_colour_count(const std::string &bitmap, uint32_t colours)
{
    std::string b = bitmap, field;
    put32(field, colours);
    b.replace(14 + 32, 4, field);
    return b;
}

bool write_bitmap(const std::string &path, int w, int h, int bits, bitmap_colour colour)
{
    std::string bytes = make_bitmap(bits == 8 ? bmp_8bit : bmp_24bit, w, h, colour);
    std::ofstream file(path, std::ios::binary);
    // The flush brings out errors still hidden by buffering, such as a full disk.
    return (bool)file.write(bytes.data(), (std::streamsize)bytes.size()) && (bool)file.flush();
}
