// Offline capture: the show's own start-up, timeline and effects on an off-screen screen, one
// pass a video frame, with the music's clock advanced by exactly 1/fps a pass.
#pragma once
#include <cstdint>
#include <string>

struct capture_options {
    std::string output = "nuvdemo";  // writes output.y4m and output.wav (and output.mp4)
    int fps = 60;
    double seconds = -1;  // below 0: up to the music's end and a few seconds of the end picture
    unsigned seed = 1;    // the rings' random rates
    bool mp4 = false;     // mux with ffmpeg when it is installed
};

void start_capture_show(unsigned seed);
void capture_pass(void);
// Hands the music out up to video frame n + 1: the frames of 1/fps s after frame n's pass.
int64_t capture_audio(int64_t n, int fps, int16_t *stereo);
int64_t capture_default_frames(int fps);
int run_capture(const capture_options &options);
