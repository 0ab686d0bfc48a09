// Sound fixtures made in the test: tones written in any format libsndfile writes, and FLAC
// headers altered.
#pragma once
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

// Interleaved 16-bit samples: frames x channels.
std::vector<int16_t> tone(int rate, int channels, double seconds, double hz);
// format: libsndfile's SF_FORMAT_* major and minor format.
bool write_sound(const std::string &path, int format, int rate, int channels,
                 const std::vector<int16_t> &samples);

// A FLAC file's bytes with the count of samples its header declares replaced (0: "unknown").
std::string with_flac_samples(std::string flac, uint64_t samples);
