// Writes the fuzz target's seed corpus: a short tone in each format the sound layer reads.
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

static void write_seed(const std::string &path, int format, int rate, int channels)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return;
    int frames = rate / 10;
    std::vector<float> samples((size_t)frames * channels);
    for (int f = 0; f < frames; f++)
        for (int c = 0; c < channels; c++)
            samples[(size_t)f * channels + c] = (float)(0.4 * sin(2 * M_PI * 440 * (c + 1) * f / rate));
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
}

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : ".";
    write_seed(dir + "/tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2);
    write_seed(dir + "/mono_22k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1);
    write_seed(dir + "/quad.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 4);
    write_seed(dir + "/tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2);
    write_seed(dir + "/tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2);
    write_seed(dir + "/tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2);
    write_seed(dir + "/tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2);
    write_seed(dir + "/tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2);
    return 0;
}
