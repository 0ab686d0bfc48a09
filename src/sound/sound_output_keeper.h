// The output keeper (sound_output_keeper.cpp): chooses the audio output, opens, watches, reopens
// and closes it on a thread of the layer's own, and tells the device clock when it came or went.
// sound_release_output (sound.h) stops it.
#pragma once

// Returns at once: true when the output is open already, else the keeper goes on trying.
bool sound_output_open(int mix_rate);
const char *sound_output_name(void);  // the open output's name ("SDL", "PipeWire", "WASAPI"), else ""
