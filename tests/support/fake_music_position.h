// The music position the timeline reads in its tests: set by the test, answered by music_position().
#pragma once
#include <cstdint>

extern int32_t fake_position;  // ms, what music_position() answers
