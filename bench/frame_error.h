// Fidelity of a decoded frame: its squared error against the raw frame it was encoded from,
// summed over all three planes, and the PSNR of a sum over many samples.
#pragma once
#include <cmath>
#include <vector>

#include "capture/convert.h"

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

inline double psnr_db(double squared, double samples) { return 10 * std::log10(255.0 * 255.0 / (squared / samples)); }
