// Sound fixtures made in the test: tones written in any format libsndfile writes, and the
// lengths that FLAC, Ogg and MP3 headers declare altered.
#pragma once
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

// Interleaved 16-bit samples: frames x channels.
std::vector<int16_t> tone(int rate, int channels, double seconds, double hz);
// format: libsndfile's SF_FORMAT_* major and minor format; channel_map, where given, the
// channels' places (SF_CHANNEL_MAP_*) as the file is to tell them (a WAV's channel mask).
bool write_sound(const std::string &path, int format, int rate, int channels,
                 const std::vector<int16_t> &samples, std::vector<int> channel_map = {});
// Ogg files one after another, as cat makes a chained stream of them.
std::string chained(const std::vector<std::string> &files);

// A FLAC file's bytes with the count of samples its header declares replaced (0: "unknown").
std::string with_flac_samples(std::string flac, uint64_t samples);
// An Ogg file's bytes with the granule position of its last page, the length it declares,
// replaced (the page's checksum made anew).
std::string with_last_ogg_granule(std::string ogg, uint64_t granule);
// An MP3's bytes with the count of frames in its Xing or Info frame replaced; unchanged without one.
std::string with_xing_frames(std::string mp3, uint32_t frames);
