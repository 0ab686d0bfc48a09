// Decoder: reads the music file a chunk at a time with libsndfile, folds it to stereo and
// brings it to the mixing rate with libsamplerate.
#include <cmath>
#include <cstdlib>

#include "sound/sound_internal.h"

bool sound_decoder_open(sound_stream *stream, const char *path)
{
    SF_INFO info = {};
    SNDFILE *file = sf_open(path, SFM_READ, &info);
    if (!file)
        return false;
    double ratio = (double)sound_rate / (double)info.samplerate;
    if (info.channels < 1 || info.samplerate < 1 || !src_is_valid_ratio(ratio)) {
        sf_close(file);
        return false;
    }
    stream->file = file;
    stream->file_channels = info.channels;
    stream->file_rate = info.samplerate;
    stream->file_frames = (float *)malloc(sizeof(float) * SOUND_CHUNK_FRAMES * (size_t)info.channels);
    stream->resample_ratio = ratio;
    if (info.samplerate != sound_rate) {
        int error = 0;
        stream->resampler = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    }
    if (!stream->file_frames || (info.samplerate != sound_rate && !stream->resampler)) {
        sound_decoder_close(stream);
        return false;
    }
    int64_t file_frames = info.frames > 0 ? (int64_t)info.frames : 0;
    stream->length_frames = (int64_t)((double)file_frames * ratio);
    return true;
}

void sound_decoder_close(sound_stream *stream)
{
    if (stream->file)
        sf_close(stream->file);
    if (stream->resampler)
        src_delete(stream->resampler);
    free(stream->file_frames);
    stream->file = nullptr;
    stream->resampler = nullptr;
    stream->file_frames = nullptr;
}

// Mono goes to both sides; with more channels the even ones feed the left, the odd the right.
static void fold_to_stereo(const float *in, int channels, long frames, float *out)
{
    for (long f = 0; f < frames; f++) {
        const float *frame = in + f * channels;
        if (channels == 1) {
            out[2 * f] = out[2 * f + 1] = frame[0];
            continue;
        }
        float left = 0, right = 0;
        for (int c = 0; c < channels; c++)
            (c % 2 ? right : left) += frame[c];
        out[2 * f] = left / (float)((channels + 1) / 2);
        out[2 * f + 1] = right / (float)(channels / 2);
    }
}

// A read error ends the stream as its end would.
static void read_chunk(sound_stream *stream)
{
    sf_count_t got = sf_readf_float(stream->file, stream->file_frames, SOUND_CHUNK_FRAMES);
    if (got <= 0) {
        stream->input_ended = true;
        got = 0;
    }
    fold_to_stereo(stream->file_frames, stream->file_channels, (long)got, stream->stereo_in);
    stream->stereo_in_count = (long)got;
    stream->stereo_in_used = 0;
}

static bool resample_more(sound_stream *stream)
{
    for (;;) {
        if (stream->stereo_in_used == stream->stereo_in_count && !stream->input_ended)
            read_chunk(stream);
        SRC_DATA data = {};
        data.data_in = stream->stereo_in + 2 * stream->stereo_in_used;
        data.input_frames = stream->stereo_in_count - stream->stereo_in_used;
        data.data_out = stream->mixed;
        data.output_frames = SOUND_CHUNK_FRAMES * 8;
        data.end_of_input = stream->input_ended ? 1 : 0;
        data.src_ratio = stream->resample_ratio;
        if (src_process(stream->resampler, &data) != 0)
            return false;
        stream->stereo_in_used += data.input_frames_used;
        stream->mixed_count = data.output_frames_gen;
        stream->mixed_used = 0;
        if (data.output_frames_gen > 0)
            return true;
        if (stream->input_ended)
            return false;
    }
}

bool sound_decode_more(sound_stream *stream)
{
    if (stream->resampler)
        return resample_more(stream);
    read_chunk(stream);
    for (long i = 0; i < 2 * stream->stereo_in_count; i++)
        stream->mixed[i] = stream->stereo_in[i];
    stream->mixed_count = stream->stereo_in_count;
    stream->mixed_used = 0;
    return stream->mixed_count > 0;
}
