// Master replay: a lossless master held against the show replayed here pass by pass, as the
// capture ran it: after each pass, whether the screen is the master's frame standing then.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct master_replay {
    bool decoded = false;     // the whole file decoded
    int passes = 0;           // passes replayed: one a frame of the span
    int coded = 0;            // frames the master codes
    int off_grid = 0;         // coded frames whose time stamp is not on the 1/fps grid
    int64_t last_coded = -1;  // the frame the master codes last
    std::vector<int16_t> audio;  // the master's sound, decoded, interleaved stereo
};

// The screen's pixel as the master holds it: 5-6-5 widened by repeating each channel's top bits.
uint32_t widened(uint16_t pixel);

// Replays `frames` passes of the show started with start_capture_show (in the data's folder),
// handing out 1/fps of music after each; `each` is told each pass's number, whether the screen
// equals the master's frame standing then, and whether the master codes that frame.
master_replay replay_against_master(const std::string &master, int fps, int frames,
                                    const std::function<void(int n, bool equal, bool coded)> &each);
