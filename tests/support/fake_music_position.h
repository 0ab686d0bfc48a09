// The music position the timeline reads in its tests: set by the test, answered by music_position().
#pragma once
#include <cstdint>

extern int32_t fake_position;  // ms, what music_position() answers
extern int fake_presents_per_pass;  // what the timeline last told set_presents_per_pass()
