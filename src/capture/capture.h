// Offline capture: the show's own start-up, timeline and effects on an off-screen screen, one
// pass a video frame, with the music's clock advanced by exactly 1/fps a pass.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

enum capture_format {
    capture_raw,  // NAME.y4m and NAME.wav
    capture_mp4,  // NAME.mp4: H.264 and AAC, for video sites
    capture_mkv,  // NAME.mkv: lossless H.264 (RGB) and FLAC, the archive master
};

struct capture_options {
    std::string output = "nuvdemo";  // the name without its extension
    capture_format format = capture_raw;
    int fps = 60;
    double seconds = -1;  // below 0: up to the music's end and a few seconds of the end picture
    uint32_t seed = 1;    // the rings' random rates
    int width = 800, height = 600;  // the video frame; the screen is fitted into it
    bool overwrite = false;         // -y: an existing output is replaced
    // --vfr: the MP4 leaves repeated pictures out, each frame standing until the next coded one;
    // else every frame is coded (a repeat costs a few bytes) for editors and seeking players.
    bool variable_rate = false;
    std::string data;               // --data: the data folder; empty: data/ here, else the installed one
    // The MP4's H.264 settings: empty, those measured for the frame's height (encoder_media.cpp);
    // set, they override them (bench/capture_settings_bench.cpp tries candidates this way).
    std::string h264_preset, h264_crf, h264_params;  // params: x264's own, "key=value:..."
};

// A frame 720 rows high or more is HD: its pictures are converted with the BT.709 matrix and the
// video is tagged so; below, BT.601 (SMPTE 170M). One rule for both, so they never disagree.
inline bool capture_frame_is_hd(const capture_options &options) { return options.height >= 720; }

void start_capture_show(unsigned seed);
void capture_pass(void);
// Hands the music out up to video frame n + 1: the frames of 1/fps s after frame n's pass.
int64_t capture_audio(int64_t n, int fps, int16_t *stereo);
// The music's real length and the end picture's 5 s, in frames; -1 when the music could not
// be read through, so that its length is not known.
int64_t capture_default_frames(int fps);
int run_capture(const capture_options &asked);

// Set from a signal handler or the console's (stop_requests.h): the capture stops after the
// current frame.
extern volatile int capture_stop_signal;
