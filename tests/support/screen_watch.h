// Watches what a private X server shows, without a hook in the program that draws: a few rows of
// the root window read back about every half millisecond, each change stamped with the monotonic
// time, and the show's five cuts found in the changes.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/x11.h"

// Every eighth pixel of rows 150, 300 and 450, as the 16-bit screen holds them.
using screen_sample = std::vector<uint16_t>;
screen_sample sample_of(const image &picture);

struct screen_change {
    int64_t seen_ns;  // halfway between the read that saw it and the read before
    screen_sample sample;
};

struct screen_watch {
    std::string error;
    bool start(const std::string &display);
    void stop();
    ~screen_watch() { stop(); }
    std::vector<screen_change> changes();  // so far

private:
    std::thread reader;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::vector<screen_change> seen;
};

// When each of the show's cuts was first seen: the first picture, the first picture leaving the
// screen (cleared for the trail), the second picture, the second leaving it (cleared for the
// rings), the end picture; -1 for a cut not seen. `pictures`: the first, second and end pictures.
std::vector<int64_t> seen_cuts(const std::vector<screen_change> &changes, const image pictures[3]);
