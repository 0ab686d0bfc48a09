// Sound fixtures: a sine tone per channel, written through libsndfile.
#include "support/sounds.h"

#include <cmath>
#include <cstdio>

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
                 const std::vector<int16_t> &samples, std::vector<int> channel_map)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    if (!channel_map.empty() &&
        sf_command(file, SFC_SET_CHANNEL_MAP_INFO, channel_map.data(), (int)(sizeof(int) * channel_map.size())) != SF_TRUE) {
        sf_close(file);
        return false;
    }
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

// Ogg's page checksum: CRC-32 with polynomial 0x04c11db7, not reflected, starting at 0, taken
// over the page with its own checksum field set to 0.
static uint32_t ogg_crc(const std::string &page)
{
    uint32_t crc = 0;
    for (unsigned char byte : page) {
        crc ^= (uint32_t)byte << 24;
        for (int bit = 0; bit < 8; bit++)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The last page's granule position (bytes 6 to 13, little-endian) is the stream's length.
std::string with_last_ogg_granule(std::string ogg, uint64_t granule)
{
    size_t page = ogg.rfind("OggS");
    if (page == std::string::npos || ogg.size() < page + 27)
        return ogg;
    size_t segments = (unsigned char)ogg[page + 26], size = 27 + segments;
    for (size_t k = 0; k < segments && page + 27 + k < ogg.size(); k++)
        size += (unsigned char)ogg[page + 27 + k];
    for (int k = 0; k < 8; k++)
        ogg[page + 6 + k] = (char)((granule >> (8 * k)) & 0xff);
    for (int k = 0; k < 4; k++)
        ogg[page + 22 + k] = 0;
    uint32_t crc = ogg_crc(ogg.substr(page, size));
    for (int k = 0; k < 4; k++)
        ogg[page + 22 + k] = (char)((crc >> (8 * k)) & 0xff);
    return ogg;
}

// A Xing or Info frame's count of frames follows its tag and four bytes of flags (bit 0: the
// count is there), big-endian.
std::string with_xing_frames(std::string mp3, uint32_t frames)
{
    size_t tag = mp3.find("Xing");
    if (tag == std::string::npos || tag > 200)
        tag = mp3.find("Info");
    if (tag == std::string::npos || tag > 200 || mp3.size() < tag + 12 || !(mp3[tag + 7] & 1))
        return mp3;
    for (int k = 0; k < 4; k++)
        mp3[tag + 8 + k] = (char)((frames >> (24 - 8 * k)) & 0xff);
    return mp3;
}

std::string chained(const std::vector<std::string> &files)
{
    std::string bytes;
    for (const std::string &file : files) {
        FILE *in = fopen(file.c_str(), "rb");
        for (int c; in && (c = fgetc(in)) != EOF;)
            bytes += (char)c;
        if (in)
            fclose(in);
    }
    return bytes;
}
