// Motion check: how fast the effects move as a viewer sees them. The sine trail's frames seen on
// the screen are found among the frames of a lossless master that nuvcapture renders; the rings'
// frames (whose look depends on the pass count since start, not the music) are counted as they
// change on the screen. Both against the music heard.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/screen_watch.h"

constexpr int master_fps = 60;

// The screen samples of the master's frames, frame 0 first; `error` says why there are none.
struct master_frames {
    std::vector<screen_sample> samples;
    std::string error;
};

// Renders the show's first `seconds` from the data/ of the working folder into a lossless master
// at master_fps with nuvcapture, in a folder of its own, and reads its frames back.
master_frames make_master(const std::string &nuvcapture, double seconds);

// Prints, for the trail and the rings, the frames advanced a second of music heard, and for the
// trail each frame's offset from the music heard as it is seen. `cuts` as seen_cuts finds them;
// `heard_ms` maps a moment of the monotonic clock (as the watch stamps changes) to the music
// heard then, or below 0 outside the recording.
void report_motion(const std::vector<screen_change> &changes, const std::vector<int64_t> &cuts,
                   const master_frames &master, const std::function<double(int64_t)> &heard_ms);
