// Scale taps: the library's bilinear filter, step by step in its own integer arithmetic: tent
// weights in 2^-54 units from positions in 2^-17 of a sample, near-zero end taps dropped, taps
// moved inside the row at its ends, then each sample's weights scaled to one with the rounding
// error carried from tap to tap.
#include "capture/scale_taps.h"

#include <algorithm>
#include <cstdlib>

constexpr int taps_most = 16;                  // longer filters are left to the library
constexpr double taps_reduce_cutoff = 0.002;  // end taps summing to less are dropped

static int log2_floor(int v)
{
    int n = 0;
    while (v > 1) {
        v >>= 1;
        n++;
    }
    return n;
}

// Rounded to nearest, halves away from zero.
static int64_t rounded_div(int64_t a, int64_t b) { return (a >= 0 ? a + (b >> 1) : a - (b >> 1)) / b; }

// The tent over each output sample's reach, in 2^-54 units (2^-(54 - log2 of the shrink)).
static int tent_weights(int src, int dst, int64_t step, int src_pos, int dst_pos, int64_t unit,
                        std::vector<int32_t> *first, std::vector<int64_t> *weights)
{
    int size;
    if (std::llabs(step - 0x10000) < 10 && src_pos == dst_pos) {  // same size: one tap
        size = 1;
        weights->assign((size_t)dst, unit);
        for (int i = 0; i < dst; i++)
            (*first)[i] = i;
        return size;
    }
    size = step <= 1 << 16 ? 3 : 1 + (2 * src + dst - 1) / dst;
    size = std::max(std::min(size, src - 2), 1);
    weights->assign((size_t)dst * size, 0);
    int64_t at = ((dst_pos * step) >> 7) - ((src_pos * 0x10000LL) >> 7);  // 2^-17 of a source sample
    for (int i = 0; i < dst; i++) {
        int64_t x = (at - (size - 2) * (1LL << 16)) / (1 << 17);  // truncated toward zero
        (*first)[i] = (int32_t)x;
        for (int j = 0; j < size; j++, x++) {
            int64_t d = std::llabs(x * (1 << 17) - at) << 13;
            if (step > 1 << 16)
                d = d * dst / src;
            int64_t w = (1 << 30) - d;
            (*weights)[(size_t)i * size + j] = (w < 0 ? 0 : w) * (unit >> 30);
        }
        at += 2 * step;
    }
    return size;
}

// Drops near-zero taps at each end (keeping the first taps in order), returns the taps needed.
static int least_taps(int dst, int size, int64_t unit, std::vector<int32_t> *first, std::vector<int64_t> *w)
{
    int least = 0;
    const double cutoff = taps_reduce_cutoff * (double)unit;
    for (int i = dst - 1; i >= 0; i--) {
        int64_t *row = &(*w)[(size_t)i * size];
        int64_t dropped = 0;
        for (int j = 0; j < size; j++) {
            dropped += std::llabs(row[0]);
            if ((double)dropped > cutoff || (i < dst - 1 && (*first)[i] >= (*first)[i + 1]))
                break;
            for (int k = 1; k < size; k++)
                row[k - 1] = row[k];
            row[size - 1] = 0;
            (*first)[i]++;
        }
        int needed = size;
        dropped = 0;
        for (int j = size - 1; j > 0; j--) {
            dropped += std::llabs(row[j]);
            if ((double)dropped > cutoff)
                break;
            needed--;
        }
        least = std::max(least, needed);
    }
    return least;
}

// Taps reaching past either end of the row are folded onto the end sample.
static void fold_ends(int src, int size, int32_t *first, int64_t *row)
{
    if (*first < 0) {
        for (int j = 1; j < size; j++) {
            int left = std::max(j + *first, 0);
            row[left] += row[j];
            row[j] = 0;
        }
        *first = 0;
    }
    if (*first + size > src) {
        int shift = *first + std::min(size - src, 0);
        int64_t past = 0;
        for (int j = size - 1; j >= 0; j--)
            if (*first + j >= src) {
                past += row[j];
                row[j] = 0;
            }
        for (int j = size - 1; j >= 0; j--)
            row[j] = j < shift ? 0 : row[j - shift];
        *first -= shift;
        row[src - 1 - *first] += past;
    }
}

bool library_taps(int src, int dst, int64_t step, int src_pos, int dst_pos, int one, int align, scale_taps *taps)
{
    const int64_t unit = 1LL << (54 - std::min(log2_floor(src / dst), 8));
    std::vector<int32_t> first((size_t)dst);
    std::vector<int64_t> wide;
    int size = tent_weights(src, dst, step, src_pos, dst_pos, unit, &first, &wide);
    int least = least_taps(dst, size, unit, &first, &wide);
    if (least == 1 && align == 2)
        align = 1;
    int kept = (least + align - 1) & ~(align - 1);
    if (kept > taps_most)
        return false;
    std::vector<int64_t> w((size_t)dst * kept);
    for (int i = 0; i < dst; i++)
        for (int j = 0; j < kept; j++)
            w[(size_t)i * kept + j] = j < size && j < least ? wide[(size_t)i * size + j] : 0;
    taps->size = kept;
    taps->first.assign((size_t)dst, 0);
    taps->weight.assign((size_t)dst * kept, 0);
    for (int i = 0; i < dst; i++) {
        int64_t *row = &w[(size_t)i * kept];
        fold_ends(src, kept, &first[i], row);
        int64_t sum = 0, error = 0;
        for (int j = 0; j < kept; j++)
            sum += row[j];
        sum = (sum + one / 2) / one;
        if (sum == 0)
            sum = 1;
        for (int j = 0; j < kept; j++) {
            int64_t v = row[j] + error;
            int64_t scaled = rounded_div(v, sum);
            taps->weight[(size_t)i * kept + j] = (int16_t)scaled;
            error = v - scaled * sum;
        }
        taps->first[i] = first[i];
    }
    return true;
}

void collapse_taps(const scale_taps &taps, const std::vector<int> &sample_of, int samples, scale_taps *out)
{
    int dst = (int)taps.first.size(), size = 1;
    std::vector<int> low((size_t)dst), high((size_t)dst);
    for (int i = 0; i < dst; i++) {
        low[i] = samples;
        high[i] = -1;
        for (int j = 0; j < taps.size; j++)
            if (taps.weight[(size_t)i * taps.size + j] != 0) {
                int s = sample_of[taps.first[i] + j];
                low[i] = std::min(low[i], s);
                high[i] = std::max(high[i], s);
            }
        if (high[i] < 0)
            low[i] = high[i] = 0;
        size = std::max(size, high[i] - low[i] + 1);
    }
    out->size = size;
    out->first.assign((size_t)dst, 0);
    out->weight.assign((size_t)dst * size, 0);
    for (int i = 0; i < dst; i++) {
        int start = std::max(0, std::min(low[i], samples - size));  // all taps inside the row
        out->first[i] = start;
        for (int j = 0; j < taps.size; j++) {
            int s = sample_of[taps.first[i] + j];
            int16_t w = taps.weight[(size_t)i * taps.size + j];
            if (w != 0)
                out->weight[(size_t)i * size + s - start] = (int16_t)(out->weight[(size_t)i * size + s - start] + w);
        }
    }
}
