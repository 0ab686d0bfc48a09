// Present lead: how far past the music heard now the next present ends, so that a cut falls on
// the frame seen as its moment of the music is heard, not as the position is read.
#pragma once
#include <cstdint>

// What the passes taught so far. Passes that present in turn wait for the display's refresh.
struct present_lead {
    int64_t frame_ns;       // the display's refresh, learnt from presents under one and a half of it
    int64_t present_ns;     // one present, smoothed over an eighth
    bool last_pass_waited;
    int64_t lead_ns;        // what the next present adds to a position read in the next pass
};

// A 60 Hz display until its own presents have been timed.
present_lead present_lead_start(void);
// After a pass of pass_ns that made `presents`: while passes present in turn, the time a present
// takes, after which the next scene's first present ends, and half the time to the next reading,
// so that a cut falls on the frame seen nearest the music's moment; while they do not, half a
// frame, the mean wait for the display's next refresh.
present_lead present_lead_after_pass(present_lead lead, int64_t pass_ns, int presents);
// The position a scene is chosen by: `heard`, plus lead_ns when `led` (the music is heard from
// the device), and never below `floor`, the highest handed out before, so a hand-over to a
// clock without the lead holds where the lead had got to.
int32_t position_after_lead(int32_t heard, int64_t lead_ns, bool led, int32_t floor);

// The frame loop's own: the lead starts afresh with the loop, learns from each pass's end
// (monotonic ns) and the presents the pass made, and leads the position the timeline reads.
void reset_present_lead(int64_t now_ns);
void present_lead_pass_ended(int64_t now_ns, int presents);
int32_t position_at_next_present(int32_t heard);
