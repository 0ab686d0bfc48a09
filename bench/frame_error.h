// Fidelity of a decoded frame: its squared error against the raw frame it was encoded from,
// summed over all three planes, or over the fitted picture of a scaled one, and the PSNR of a
// sum over many samples.
#pragma once
#include <cmath>
#include <vector>

#include "capture/convert.h"
#include "capture/scale.h"

extern "C" {
#include <libavutil/frame.h>
}

inline double squared_error(const AVFrame *decoded, const yuv_frame &raw)
{
    const std::vector<uint8_t> *planes[3] = {&raw.y, &raw.u, &raw.v};
    double sum = 0;
    for (int p = 0; p < 3; p++) {
        int w = p ? raw.w / 2 : raw.w, h = p ? raw.h / 2 : raw.h;
        for (int row = 0; row < h; row++)
            for (int col = 0; col < w; col++) {
                double d = (double)decoded->data[p][(size_t)row * decoded->linesize[p] + col] -
                           (*planes[p])[(size_t)row * w + col];
                sum += d * d;
            }
    }
    return sum;
}

// Squared error and samples over the fitted picture (the bars left out) of all three planes.
inline void add_error(const AVFrame *decoded, const AVFrame *drawn, const scale_fit &fit, double *squared,
                      double *samples)
{
    for (int p = 0; p < 3; p++) {
        int shift = p ? 1 : 0;
        for (int row = fit.y >> shift; row < (fit.y + fit.h) >> shift; row++)
            for (int col = fit.x >> shift; col < (fit.x + fit.w) >> shift; col++) {
                double d = (double)decoded->data[p][(size_t)row * decoded->linesize[p] + col] -
                           drawn->data[p][(size_t)row * drawn->linesize[p] + col];
                *squared += d * d;
            }
        *samples += (double)(fit.w >> shift) * (fit.h >> shift);
    }
}

inline double psnr_db(double squared, double samples) { return 10 * std::log10(255.0 * 255.0 / (squared / samples)); }
