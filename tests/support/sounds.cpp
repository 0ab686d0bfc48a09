// Sound fixtures: a sine tone per channel, written through libsndfile.
#include "support/sounds.h"

#include <cmath>

std::vector<int16_t> tone(int rate, int channels, double seconds, double hz)
{
    size_t frames = (size_t)(rate * seconds);
    std::vector<int16_t> samples(frames * (size_t)channels);
    for (size_t f = 0; f < frames; f++)
        for (int c = 0; c < channels; c++)  // each channel its own pitch, so a swap shows
            samples[f * channels + c] = (int16_t)(12000 * sin(2 * M_PI * hz * (c + 1) * (double)f / rate));
    return samples;
}

bool write_sound(const std::string &path, int format, int rate, int channels,
                 const std::vector<int16_t> &samples)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    sf_count_t frames = (sf_count_t)samples.size() / channels;
    bool ok;
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // The MP3 encoder takes 16-bit samples at the wrong scale: hand it floats.
        std::vector<float> floats(samples.begin(), samples.end());
        for (float &f : floats)
            f /= 32768.0f;
        ok = sf_writef_float(file, floats.data(), frames) == frames;
    } else {
        ok = sf_writef_short(file, samples.data(), frames) == frames;
    }
    return sf_close(file) == 0 && ok;
}

// STREAMINFO's 36-bit count of samples: the low 4 bits of byte 21 and bytes 22 to 25.
std::string with_flac_samples(std::string flac, uint64_t samples)
{
    flac[21] = (char)((flac[21] & 0xf0) | (int)((samples >> 32) & 0x0f));
    for (int k = 0; k < 4; k++)
        flac[22 + k] = (char)((samples >> (24 - 8 * k)) & 0xff);
    return flac;
}
