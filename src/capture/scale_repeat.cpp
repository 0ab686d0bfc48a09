// Scale by repeat: the library converts each enlarged pixel to luma, and each pair of them to
// chroma, in 14 bits (value << 6), filters every row across to 15 bits and then the rows down to
// 8. An enlarged row repeats a screen row and its pixels repeat screen pixels, so the same sums
// are made once a screen pixel and once a screen row: weights on one screen pixel (or row) add
// up first, exactly, as integers. Across: once for each screen row; down: each output row.
#include "capture/scale_repeat.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "capture/bands.h"
#include "capture/scale_down_rows.h"
#include "capture/scale_taps.h"
#include "capture/vector_paths.h"

// One plane's taps, collapsed onto screen samples across and screen rows down, and each screen
// row filtered across (15-bit, value << 7): one set for luma, for chroma one each U and V. The
// taps across are kept in pairs of 16-bit weights, a 32-bit word a pair, pair by pair (all
// samples' first pairs, then their second pairs), as a vector unit multiplies them.
struct repeat_plane {
    scale_taps across, down;
    int pairs;
    std::vector<int32_t> across_pairs;
    across_blocks blocks;
    int width, height;
    std::vector<int16_t> rows[2];
};

// The library's RGB to YUV weights in 2^-15, by output: luma, U, V, each red, green, blue.
struct repeat_matrix {
    int y[3], u[3], v[3];
};

static repeat_plane repeat_luma, repeat_chroma;
static repeat_matrix repeat_weights;
static std::vector<int> repeat_pair_first, repeat_pair_second;  // each chroma sample's two screen pixels
// Each 5-6-5 pixel's luma in 14 bits, and its share of a pair's chroma sums (2^-15).
static std::vector<int16_t> repeat_luma_of;
static std::vector<int32_t> repeat_u_share, repeat_v_share;
static std::vector<std::vector<int16_t>> repeat_samples;  // a band's luma, U and V samples of a row
static scale_fit repeat_place;
static SDL_Surface *repeat_source;
static AVFrame *repeat_target;

static int64_t rounded_div(int64_t a, int64_t b) { return (a >= 0 ? a + (b >> 1) : a - (b >> 1)) / b; }

// From the YUV to RGB table of the matrix (sws_getCoefficients: red from V, blue from U, green
// from U and V, 2^-16), inverted for studio range as the library does; BT.601 takes the
// library's rounded textbook weights instead.
static repeat_matrix library_matrix(bool bt709)
{
    const int *t = sws_getCoefficients(bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    const int64_t one = 65536, shift = 1 << 15;
    int64_t vr = t[0], ub = t[1], ug = -t[2], vg = -t[3], cy = one * 255 / 219;
    int64_t w = rounded_div(one * one * ug, ub), v = rounded_div(one * one * vg, vr), z = one * one - w - v;
    int64_t ky = rounded_div(cy * z, one), ku = rounded_div(ub * z, one), kv = rounded_div(vr * z, one);
    repeat_matrix m;
    m.y[0] = (int)-rounded_div(shift * v, ky);
    m.y[1] = (int)rounded_div(shift * one * one, ky);
    m.y[2] = (int)-rounded_div(shift * w, ky);
    m.u[0] = (int)rounded_div(shift * v, ku);
    m.u[1] = (int)-rounded_div(shift * one * one, ku);
    m.u[2] = (int)rounded_div(shift * (z + w), ku);
    m.v[0] = (int)rounded_div(shift * (v + z), kv);
    m.v[1] = (int)-rounded_div(shift * one * one, kv);
    m.v[2] = (int)rounded_div(shift * w, kv);
    if (!bt709) {
        auto weight = [](double k, int range) { return (int)(k * range / 255 * (1 << 15) + 0.5); };
        m.y[0] = weight(0.299, 219), m.y[1] = weight(0.587, 219), m.y[2] = weight(0.114, 219);
        m.u[0] = -weight(0.169, 224), m.u[1] = -weight(0.331, 224), m.u[2] = weight(0.500, 224);
        m.v[0] = weight(0.500, 224), m.v[1] = -weight(0.419, 224), m.v[2] = -weight(0.081, 224);
    }
    return m;
}

static int64_t library_step(int src, int dst) { return (((int64_t)src << 16) + (dst >> 1)) / dst; }

// Taps of src samples to dst, collapsed onto the samples they repeat (sample_of).
static bool plane_taps(int src, int dst, int one, int align, const std::vector<int> &sample_of, int samples,
                       scale_taps *out)
{
    scale_taps taps;
    if (!library_taps(src, dst, library_step(src, dst), 128, 128, one, align, &taps))
        return false;
    collapse_taps(taps, sample_of, samples, out);
    return out->size <= 8;
}

// Each block of eight outputs' byte shuffles of the 8 samples from its first output's first.
static void block_shuffles(repeat_plane *plane)
{
    const scale_taps &t = plane->across;
    int blocks = (int)t.first.size() / 8, pairs = plane->pairs;
    plane->blocks.base.assign((size_t)blocks, -1);
    plane->blocks.shuffle.assign((size_t)blocks * pairs * 32, 0);
    for (int b = 0; b < blocks; b++) {
        int base = t.first[8 * b];
        if (t.first[8 * b + 7] + 2 * pairs - 1 - base > 7)
            continue;
        plane->blocks.base[b] = base;
        for (int j = 0; j < pairs; j++)
            for (int lane = 0; lane < 8; lane++) {
                uint8_t *word = &plane->blocks.shuffle[((size_t)b * pairs + j) * 32 + lane * 4];
                int at = 2 * (t.first[8 * b + lane] + 2 * j - base);  // byte of the pair's first sample
                for (int k = 0; k < 4; k++)
                    word[k] = (uint8_t)(at + k);
            }
    }
}

static void pair_taps(repeat_plane *plane)
{
    const scale_taps &t = plane->across;
    int n = (int)t.first.size();
    plane->pairs = (t.size + 1) / 2;
    plane->across_pairs.assign((size_t)plane->pairs * n, 0);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < t.size; j++) {
            uint32_t w = (uint16_t)t.weight[(size_t)i * t.size + j];
            plane->across_pairs[(size_t)(j / 2) * n + i] |= (int32_t)(w << (j % 2 * 16));
        }
    block_shuffles(plane);
}

// Chroma is made from pairs of enlarged pixels; a run of pairs of the same two screen pixels is
// one sample.
static std::vector<int> chroma_samples(int big_w, int factor)
{
    std::vector<int> sample_of((size_t)big_w / 2);
    repeat_pair_first.clear();
    repeat_pair_second.clear();
    for (int c = 0; c < big_w / 2; c++) {
        int a = 2 * c / factor, b = (2 * c + 1) / factor;
        if (repeat_pair_first.empty() || repeat_pair_first.back() != a || repeat_pair_second.back() != b) {
            repeat_pair_first.push_back(a);
            repeat_pair_second.push_back(b);
        }
        sample_of[c] = (int)repeat_pair_first.size() - 1;
    }
    return sample_of;
}

static std::vector<int> repeats_of(int samples, int factor)
{
    std::vector<int> sample_of((size_t)samples * factor);
    for (size_t i = 0; i < sample_of.size(); i++)
        sample_of[i] = (int)i / factor;
    return sample_of;
}

static void widen(uint16_t p, int rgb[3])
{
    int r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    rgb[0] = r5 << 3 | r5 >> 2;
    rgb[1] = g6 << 2 | g6 >> 4;
    rgb[2] = b5 << 3 | b5 >> 2;
}

// The library's rounding: luma and its 16 offset at 2^-9, chroma from a pair's sums at 2^-10.
static void pixel_tables(void)
{
    const repeat_matrix &m = repeat_weights;
    repeat_luma_of.resize(65536);
    repeat_u_share.resize(65536);
    repeat_v_share.resize(65536);
    for (int p = 0; p < 65536; p++) {
        int c[3];
        widen((uint16_t)p, c);
        repeat_luma_of[p] = (int16_t)((m.y[0] * c[0] + m.y[1] * c[1] + m.y[2] * c[2] + 0x80100) >> 9);
        repeat_u_share[p] = m.u[0] * c[0] + m.u[1] * c[1] + m.u[2] * c[2];
        repeat_v_share[p] = m.v[0] * c[0] + m.v[1] * c[1] + m.v[2] * c[2];
    }
}

bool repeat_open(int screen_w, int screen_h, const scale_fit &fit, bool bt709)
{
    repeat_close();
    int k = fit.factor, big_w = screen_w * k, big_h = screen_h * k;
    // The library converts equal sizes by other means and makes chroma from single pixels of an
    // odd width; and it writes rows in blocks, past a picture whose width is not a multiple of
    // 32 (into the bars or the row's padding): those bytes are its own.
    if ((big_w == fit.w && big_h == fit.h) || big_w % 2 || fit.w % 32 || fit.h % 2 || fit.w > big_w || fit.h > big_h)
        return false;
    repeat_place = fit;
    repeat_weights = library_matrix(bt709);
    std::vector<int> across_chroma = chroma_samples(big_w, k), down = repeats_of(screen_h, k);
    int chroma_w = (int)repeat_pair_first.size();
    repeat_luma.width = fit.w, repeat_luma.height = fit.h;
    repeat_chroma.width = fit.w / 2, repeat_chroma.height = fit.h / 2;
    bool ok = plane_taps(big_w, fit.w, 1 << 14, 4, repeats_of(screen_w, k), screen_w, &repeat_luma.across) &&
              plane_taps(big_w / 2, fit.w / 2, 1 << 14, 4, across_chroma, chroma_w, &repeat_chroma.across) &&
              plane_taps(big_h, fit.h, 1 << 12, 2, down, screen_h, &repeat_luma.down) &&
              plane_taps(big_h, fit.h / 2, 1 << 12, 2, down, screen_h, &repeat_chroma.down);
    if (!ok) {
        repeat_close();
        return false;
    }
    pair_taps(&repeat_luma);
    pair_taps(&repeat_chroma);
    repeat_luma.rows[0].assign((size_t)screen_h * fit.w, 0);
    for (std::vector<int16_t> &rows : repeat_chroma.rows)
        rows.assign((size_t)screen_h * (fit.w / 2), 0);
    repeat_samples.assign((size_t)bands_count() * 3, {});
    for (int i = 0; i < bands_count(); i++) {  // padded: a block's 8 samples may reach past the end
        repeat_samples[3 * i].assign((size_t)screen_w + 8, 0);
        repeat_samples[3 * i + 1].assign((size_t)chroma_w + 8, 0);
        repeat_samples[3 * i + 2].assign((size_t)chroma_w + 8, 0);
    }
    pixel_tables();
    return true;
}

// A screen row's samples, in 14 bits: each pixel's luma, each chroma sample's from its pair.
static void row_samples(const uint16_t *pixels, int w, int16_t *luma, int16_t *u, int16_t *v)
{
    for (int x = 0; x < w; x++)
        luma[x] = repeat_luma_of[pixels[x]];
    const int rounding = (1 << 23) + (1 << 9);
    for (size_t s = 0; s < repeat_pair_first.size(); s++) {
        uint16_t a = pixels[repeat_pair_first[s]], b = pixels[repeat_pair_second[s]];
        u[s] = (int16_t)((repeat_u_share[a] + repeat_u_share[b] + rounding) >> 10);
        v[s] = (int16_t)((repeat_v_share[a] + repeat_v_share[b] + rounding) >> 10);
    }
}

// Each output sample's weighted sum of samples, to 15 bits.
void across_one_by_one(const int16_t *samples, const int32_t *first, const int32_t *pairs, int pair_count, int n,
                       int from, int16_t *out)
{
    for (int i = from; i < n; i++) {
        int sum = 0;
        for (int j = 0; j < pair_count; j++) {
            int32_t w = pairs[(size_t)j * n + i];
            const int16_t *s = samples + first[i] + 2 * j;
            sum += s[0] * (int16_t)(w & 0xffff) + s[1] * (int16_t)(w >> 16);
        }
        sum >>= 13;
        out[i] = (int16_t)(sum > 32767 ? 32767 : sum);
    }
}

void across_portable(const int16_t *samples, const int32_t *first, const int32_t *pairs, int pair_count, int n,
                     const across_blocks &, int16_t *out)
{
    across_one_by_one(samples, first, pairs, pair_count, n, 0, out);
}

static void filter_across(const repeat_plane &plane, const int16_t *samples, int16_t *out)
{
    capture_paths.filter_across(samples, plane.across.first.data(), plane.across_pairs.data(), plane.pairs,
                                plane.width, plane.blocks, out);
}

static void across_band(int first, int end, int index, void *)
{
    int w = repeat_source->w;
    int16_t *luma = repeat_samples[3 * index].data(), *u = repeat_samples[3 * index + 1].data(),
            *v = repeat_samples[3 * index + 2].data();
    for (int row = first; row < end; row++) {
        const uint16_t *pixels = (const uint16_t *)((const uint8_t *)repeat_source->pixels + (size_t)row * repeat_source->pitch);
        row_samples(pixels, w, luma, u, v);
        filter_across(repeat_luma, luma, &repeat_luma.rows[0][(size_t)row * repeat_luma.width]);
        filter_across(repeat_chroma, u, &repeat_chroma.rows[0][(size_t)row * repeat_chroma.width]);
        filter_across(repeat_chroma, v, &repeat_chroma.rows[1][(size_t)row * repeat_chroma.width]);
    }
}

void down_portable(const int16_t *const *rows, const int *w, int size, uint8_t *out, int n)
{
    down_rows(rows, w, size, out, n);
}

static bool same_taps(const scale_taps &taps, int a, int b)
{
    return taps.first[a] == taps.first[b] &&
           memcmp(&taps.weight[(size_t)a * taps.size], &taps.weight[(size_t)b * taps.size], (size_t)taps.size * 2) == 0;
}

// Output rows first..end - 1 of one plane; a row with the taps of the row above is a copy of it.
// Up to four rows, the taps past size weigh nothing.
static void filter_down(const repeat_plane &plane, const std::vector<int16_t> &rows, int first, int end,
                        uint8_t *top, int linesize)
{
    const scale_taps &down = plane.down;
    const size_t stride = (size_t)plane.width;
    for (int y = first; y < end; y++) {
        uint8_t *out = top + (size_t)y * linesize;
        if (y > first && same_taps(down, y, y - 1)) {
            memcpy(out, out - linesize, stride);
            continue;
        }
        const int16_t *from[8];
        int w[8];
        for (int t = 0; t < 8; t++) {
            from[t] = &rows[(size_t)(down.first[y] + (t < down.size ? t : 0)) * stride];
            w[t] = t < down.size ? down.weight[(size_t)y * down.size + t] : 0;
        }
        capture_paths.filter_down(from, w, down.size, out, plane.width);
    }
}

// Luma rows first..end - 1 (first even) and their chroma rows.
static void down_band(int first, int end, int, void *)
{
    AVFrame *f = repeat_target;
    const scale_fit &at = repeat_place;
    filter_down(repeat_luma, repeat_luma.rows[0], first, end, f->data[0] + (size_t)at.y * f->linesize[0] + at.x,
                f->linesize[0]);
    for (int p = 0; p < 2; p++)
        filter_down(repeat_chroma, repeat_chroma.rows[p], first / 2, end / 2,
                    f->data[p + 1] + (size_t)(at.y / 2) * f->linesize[p + 1] + at.x / 2, f->linesize[p + 1]);
}

void repeat_screen(SDL_Surface *screen, AVFrame *frame)
{
    repeat_source = screen;
    repeat_target = frame;
    bands_run(screen->h, 1, across_band, nullptr);
    bands_run(repeat_place.h, 2, down_band, nullptr);
}

void repeat_close(void)
{
    repeat_luma = {};
    repeat_chroma = {};
    repeat_samples.clear();
    repeat_pair_first.clear();
    repeat_pair_second.clear();
    repeat_luma_of = {};
    repeat_u_share = repeat_v_share = {};
}
