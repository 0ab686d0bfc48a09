// Encoders: where captured frames and music go, each one table of operations chosen once from
// the options. Each claims its output names before any rendering (see output_file.h), writes
// under a temporary name and renames into place in its finish, once everything is written.
#pragma once
#include <cstdint>
#include <string>

#include "capture/capture.h"

extern "C" {
#include <libavutil/frame.h>
}

// Every operation that can fail returns the cause, one line for the tool to print after
// "nuvcapture: " (e.g. "cannot write x.mp4: No space left on device"); empty when done.
struct capture_encoder {
    // The first library encoder the output needs that is not installed, or null.
    const char *(*missing)(const capture_options &options);
    std::string (*claim)(const capture_options &options);
    std::string (*open)(const capture_options &options);
    // Frame n's picture. A repeat is frame n - 1's picture again, never one of the last
    // encoder_closing_frames; an encoder may leave it out, letting the frame before last on, as
    // decoding at the capture's rate shows the same picture.
    std::string (*write_video)(AVFrame *picture, int64_t n, bool repeat);
    std::string (*write_audio)(const int16_t *stereo, int64_t frames);
    std::string (*finish)(void);
    void (*abandon)(void);  // closes and removes what was written
    std::string (*output_name)(void);  // the output's name(s), for messages
};

// The last frames of a capture, always handed over whole: the MP4's length runs to its last
// frame's decoding time, which H.264's reordering puts two coded frames before the last.
constexpr int64_t encoder_closing_frames = 3;

// NAME.y4m (YUV4MPEG2, 4:2:0 studio range) and NAME.wav (16-bit stereo).
extern const capture_encoder raw_pair_encoder;
// NAME.mp4 or NAME.mkv, encoded and muxed in this process with FFmpeg's libraries.
extern const capture_encoder media_encoder;
