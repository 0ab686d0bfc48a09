// Present lead: the frame loop times its passes, and the position the timeline chooses by is
// the music heard plus what the next present adds, where presents wait for the display's
// refresh and the music is heard from the device. Elsewhere (a capture, the page, no sound
// device) the position is the music's own.
#include "driver/present_lead.h"

#include <algorithm>

#include "driver/display.h"
#include "sound/sound.h"

static present_lead pass_lead = present_lead_start();
static int64_t last_pass_end_ns;
static int32_t highest_position;  // ms, the most a scene has been chosen by since the reset

present_lead present_lead_start(void) { return present_lead{16666667, 16666667, false, 8333333}; }

// A pass that presents waits 4 ms or more (up to 240 Hz); one that does not takes microseconds,
// unless the scheduler held the thread up. Passes over 100 ms were held up and tell nothing.
static bool pass_waited(int64_t pass_ns) { return pass_ns >= 4000000 && pass_ns <= 100000000; }

// A present is timed as the pass over its presents. The refresh is learnt from presents under one
// and a half of it only: a slow display's presents (a compositor drawing in software) take two
// frames or more, and its refresh still comes every frame.
present_lead present_lead_after_pass(present_lead lead, int64_t pass_ns, int presents)
{
    bool waited = pass_waited(pass_ns), presenting = waited && lead.last_pass_waited;
    lead.last_pass_waited = waited;
    if (!presenting) {  // a long pass between short ones was held up, not by a present
        lead.lead_ns = lead.frame_ns / 2;
        return lead;
    }
    int64_t one_present_ns = pass_ns / std::max(presents, 1);
    if (one_present_ns < lead.frame_ns + lead.frame_ns / 2)
        lead.frame_ns += (one_present_ns - lead.frame_ns) / 8;
    lead.present_ns += (one_present_ns - lead.present_ns) / 8;
    lead.lead_ns = lead.present_ns + pass_ns / 2;
    return lead;
}

// ms of the lead truncated; a position that is not positive has no music to lead.
int32_t position_after_lead(int32_t heard, int64_t lead_ns, bool led, int32_t floor)
{
    if (heard <= 0)
        return heard;
    int64_t position = heard + (led ? lead_ns / 1000000 : 0);
    return (int32_t)std::clamp<int64_t>(position, floor, INT32_MAX);
}

void reset_present_lead(int64_t now_ns)
{
    pass_lead = present_lead_start();
    last_pass_end_ns = now_ns;
    highest_position = 0;
}

void present_lead_pass_ended(int64_t now_ns, int presents)
{
    pass_lead = present_lead_after_pass(pass_lead, now_ns - last_pass_end_ns, presents);
    last_pass_end_ns = now_ns;
}

// A second reading in one pass reads the same: nothing here counts passes.
int32_t position_at_next_present(int32_t heard)
{
    if (!presents_follow_refresh)
        return heard;
    bool led = sound_active_clock() == SOUND_CLOCK_DEVICE;
    int32_t position = position_after_lead(heard, pass_lead.lead_ns, led, highest_position);
    highest_position = std::max(highest_position, position);
    return position;
}
