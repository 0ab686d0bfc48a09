#pragma once
#include <cstdint>

extern int32_t fake_position;  // ms, what music_position() answers
