// The desktop icon, drawn from the title card's art (its rings, its wave and the gold "N" of its
// title) and written as PNG files in the hicolor theme's layout: <dir>/<n>x<n>/apps/nuvdemo.png.
#include "make_icon.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "canvas.h"

static const int icon_sizes[] = {16, 32, 48, 64, 128, 256};
constexpr int icon_supersample = 4;  // canvas pixels a side for each icon pixel
// The badge: a rounded square, in units of the icon's side.
constexpr double badge_margin = 0.03, badge_corner = 0.2;

static const rgb gold = {255, 208, 64}, shadow = {40, 8, 56}, teal = {40, 220, 200}, pink = {248, 64, 160};

// The title card's art on a square canvas of side s.
static void draw_badge(canvas &c)
{
    const double s = c.w;
    fill_gradient(c, 0, c.h, {8, 12, 48}, {48, 8, 56});
    for (int k = 0; k < 8; k++) {
        double r = s * (0.40 + k * 0.09);
        draw_ring(c, s * 0.5, s * 1.12, r, r + s * 0.035, mix(teal, pink, k / 7.0));
    }
    for (int x = 0; x < c.w; x++) {
        int y = (int)(s * (0.70 + 0.06 * sin(x / s * 2 * M_PI * 1.2)));
        fill_rect(c, x, y, 1, (int)ceil(s * 0.045), teal);
    }
    int unit = (int)lround(s * 0.06);  // the glyph is 5 x 7 units
    int x = (c.w - 5 * unit) / 2, y = (int)(s * 0.13);
    int step = unit / 3 > 0 ? unit / 3 : 1;
    draw_text(c, x + step, y + step, unit, "N", shadow);
    draw_text(c, x, y, unit, "N", gold);
}

// Whether a point (in units of the side) lies on the badge.
static bool on_badge(double x, double y)
{
    double lo = badge_margin + badge_corner, hi = 1 - badge_margin - badge_corner;
    double dx = x < lo ? lo - x : x > hi ? x - hi : 0;
    double dy = y < lo ? lo - y : y > hi ? y - hi : 0;
    if (x < badge_margin || x > 1 - badge_margin || y < badge_margin || y > 1 - badge_margin)
        return false;
    return dx * dx + dy * dy <= badge_corner * badge_corner;
}

// Each icon pixel: the mean colour of its canvas pixels on the badge, and the share on it as alpha.
static std::vector<uint8_t> shrink(const canvas &c, int size)
{
    std::vector<uint8_t> rgba((size_t)size * size * 4);
    const double side = c.w;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double r = 0, g = 0, b = 0;
            int covered = 0;
            for (int j = 0; j < icon_supersample; j++)
                for (int i = 0; i < icon_supersample; i++) {
                    int cx = x * icon_supersample + i, cy = y * icon_supersample + j;
                    if (!on_badge((cx + 0.5) / side, (cy + 0.5) / side))
                        continue;
                    rgb p = c.px[(size_t)cy * c.w + cx];
                    r += p.r, g += p.g, b += p.b;
                    covered++;
                }
            uint8_t *out = &rgba[((size_t)y * size + x) * 4];
            if (covered) {
                out[0] = (uint8_t)lround(r / covered);
                out[1] = (uint8_t)lround(g / covered);
                out[2] = (uint8_t)lround(b / covered);
            }
            out[3] = (uint8_t)lround(255.0 * covered / (icon_supersample * icon_supersample));
        }
    return rgba;
}

static void put_u32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(v >> shift));
}

static void put_chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
{
    put_u32(out, (uint32_t)data.size());
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, (uint32_t)crc32(0, &out[start], (uInt)(out.size() - start)));
}

// An 8-bit RGBA PNG; every row filtered by "Sub" (each byte less the one a pixel to its left).
static std::vector<uint8_t> encode_png(const std::vector<uint8_t> &rgba, int size)
{
    std::vector<uint8_t> rows;
    for (int y = 0; y < size; y++) {
        rows.push_back(1);
        const uint8_t *row = &rgba[(size_t)y * size * 4];
        for (int i = 0; i < size * 4; i++)
            rows.push_back((uint8_t)(row[i] - (i >= 4 ? row[i - 4] : 0)));
    }
    uLongf packed_size = compressBound(rows.size());
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, rows.data(), rows.size(), 9) != Z_OK)
        return {};
    packed.resize(packed_size);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put_u32(header, size);
    put_u32(header, size);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits a channel, RGBA, deflate, no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

// Written under a temporary name and renamed into place, as the data files are.
static bool write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::string partial = path + ".part";
    FILE *f = fopen(partial.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = fclose(f) == 0 && ok;
    if (ok && rename(partial.c_str(), path.c_str()) == 0)
        return true;
    remove(partial.c_str());
    return false;
}

static void put_u16_le(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

static void put_u32_le(std::vector<uint8_t> &out, uint32_t v)
{
    put_u16_le(out, v & 0xffff);
    put_u16_le(out, v >> 16);
}

// A Windows icon file of PNG images (as Windows Vista and later read them): a directory of
// 16-byte entries, sizes of 256 written as 0, then the images themselves.
static std::vector<uint8_t> icon_file(const std::vector<std::pair<int, std::vector<uint8_t>>> &images)
{
    std::vector<uint8_t> out;
    put_u16_le(out, 0);
    put_u16_le(out, 1);  // an icon, not a cursor
    put_u16_le(out, (uint32_t)images.size());
    uint32_t at = 6 + 16 * (uint32_t)images.size();
    for (const auto &[size, png] : images) {
        out.push_back((uint8_t)(size & 0xff));
        out.push_back((uint8_t)(size & 0xff));
        out.push_back(0);  // no palette
        out.push_back(0);
        put_u16_le(out, 1);   // planes
        put_u16_le(out, 32);  // bits per pixel
        put_u32_le(out, (uint32_t)png.size());
        put_u32_le(out, at);
        at += (uint32_t)png.size();
    }
    for (const auto &image : images)
        out.insert(out.end(), image.second.begin(), image.second.end());
    return out;
}

bool make_icons(const std::string &dir)
{
    std::vector<std::pair<int, std::vector<uint8_t>>> windows_sizes;
    for (int size : icon_sizes) {
        canvas c(size * icon_supersample, size * icon_supersample);
        draw_badge(c);
        std::vector<uint8_t> png = encode_png(shrink(c, size), size);
        std::string folder = dir + "/" + std::to_string(size) + "x" + std::to_string(size);
        mkdir(dir.c_str(), 0755);
        mkdir(folder.c_str(), 0755);
        mkdir((folder + "/apps").c_str(), 0755);
        std::string path = folder + "/apps/nuvdemo.png";
        if (png.empty() || !write_file(path, png)) {
            fprintf(stderr, "make_data: could not write %s\n", path.c_str());
            return false;
        }
        printf("made %s\n", path.c_str());
        if (size == 16 || size == 32 || size == 48 || size == 256)
            windows_sizes.push_back({size, png});
    }
    // The Windows build's program icon, from the same drawings.
    std::string path = dir + "/nuvdemo.ico";
    if (!write_file(path, icon_file(windows_sizes))) {
        fprintf(stderr, "make_data: could not write %s\n", path.c_str());
        return false;
    }
    printf("made %s\n", path.c_str());
    return true;
}
