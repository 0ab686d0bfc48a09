// The show's music as the sound layer decodes it: the samples a null sink's monitor gives back,
// to find the music heard in a recording of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Interleaved 16-bit stereo at 44100 Hz; empty when the file holds no music the layer plays.
std::vector<int16_t> decoded_music(const std::string &path);
