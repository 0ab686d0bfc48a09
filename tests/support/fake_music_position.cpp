// The timeline's clock, set by the test: stands in for the music stream's position.
#include "support/fake_music_position.h"

int32_t fake_position;

int32_t music_position(void) { return fake_position; }
