// Writes the fuzz targets' seed corpora: a short tone in each format the sound layer reads, and
// a small picture in each form of bitmap.
#include <sndfile.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/bitmap_forms.h"
#include "support/sounds.h"

// A tenth of a second of tone, each channel its own pitch.
static void write_seed(const std::string &path, int format, int rate, int channels)
{
    write_sound(path, format, rate, channels, tone(rate, channels, 0.1, 440));
}

static void write_bitmap_seeds(const std::string &dir)
{
    for (int form = 0; form < bmp_form_count; form++)
        std::ofstream(dir + "/" + bitmap_form_names[form] + ".bmp", std::ios::binary)
            << make_bitmap((bitmap_form)form, 13, 7, {10, 200, 160});
}

// Arguments: the sound seeds' directory, then the bitmap seeds'.
int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : ".";
    if (argc > 2)
        write_bitmap_seeds(argv[2]);
    write_seed(dir + "/tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2);
    write_seed(dir + "/mono_22k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1);
    write_seed(dir + "/quad.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 4);
    write_seed(dir + "/tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2);
    write_seed(dir + "/tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2);
    write_seed(dir + "/tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2);
    write_seed(dir + "/tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2);
    write_seed(dir + "/tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2);
    // Chained Ogg: two Vorbis links of other rates and channels, then an Opus link.
    write_seed(dir + "/mono_22k.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1);
    write_seed(dir + "/quad_48k.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 4);
    std::ofstream(dir + "/chained.ogg", std::ios::binary)
        << chained({dir + "/tone.ogg", dir + "/mono_22k.ogg", dir + "/quad_48k.ogg", dir + "/tone.opus"});
    return 0;
}
