// Reading a capture back with FFmpeg's own demuxer and decoders, for tests and benchmarks.
#pragma once
#include <functional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

// The file opened with its streams probed, or null; close with avformat_close_input.
AVFormatContext *open_media(const std::string &path);
// Every frame of every stream decoded in order and handed to each(); false on a decoding error.
bool decode_media(AVFormatContext *media, const std::function<void(const AVStream *, const AVFrame *)> &each);
// A pixel of a decoded lossless master (H.264 RGB comes back planar: G, B, R) as 0x00RRGGBB.
inline uint32_t gbr_pixel(const AVFrame *frame, int x, int y)
{
    auto at = [&](int plane) { return (uint32_t)frame->data[plane][(size_t)y * frame->linesize[plane] + x]; };
    return at(2) << 16 | at(0) << 8 | at(1);
}
