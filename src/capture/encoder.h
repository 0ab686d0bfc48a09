// Encoders: where captured frames and music go. Each claims its output names before any
// rendering (see output_file.h), writes under a temporary name and renames into place in its
// finish, once everything is written.
#pragma once
#include <cstdint>
#include <string>

#include "capture/capture.h"

extern "C" {
#include <libavutil/frame.h>
}

// The raw pair, NAME.y4m (YUV4MPEG2, 4:2:0 studio range) and NAME.wav (16-bit stereo).
bool raw_claim(const capture_options &options, std::string *error);
bool raw_open(const capture_options &options, std::string *error);
bool raw_write_video(const AVFrame *frame);
bool raw_write_audio(const int16_t *stereo, int64_t frames);
bool raw_finish(std::string *error);
void raw_abandon(void);  // closes and removes what was written
std::string raw_outputs(void);
std::string raw_fault(void);  // why the last write failed

// NAME.mp4 or NAME.mkv, encoded and muxed in this process with FFmpeg's libraries.
// The MP4's H.264 settings, and how they are set on an encoder (the settings bench tries others).
extern const char *const mp4_preset, *const mp4_crf;
struct AVCodecContext;
void set_h264_quality(AVCodecContext *c, const char *preset, const char *crf);

const char *av_missing_encoder(capture_format format);  // the first encoder not installed, or null
bool av_claim(const capture_options &options, std::string *error);
bool av_open(const capture_options &options, std::string *error);
bool av_write_video(AVFrame *frame, int64_t n);
bool av_write_audio(const int16_t *stereo, int64_t frames);
bool av_finish(std::string *error);
void av_abandon(void);
std::string av_output_name(void);
std::string av_fault(void);  // why the last write failed
