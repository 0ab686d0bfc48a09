// Decoder: reads the music file a chunk at a time (MP3 with libmpg123, everything else with
// libsndfile), folds it to stereo and brings it to the mixing rate with libsamplerate.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sound/sound_file.h"
#include "sound/sound_internal.h"
#include "sound/sound_mp3.h"

// Bringing a rate down costs the resampler work in proportion to the file's rate: past the
// highest rate in use for music it can no longer keep up with the output (2.8 MHz takes twice
// real time), and the show would crawl. Its own bounds are 256 times either way.
constexpr int highest_file_rate = 384000;  // Hz

static sf_count_t io_length(void *io) { return ((sound_file_io *)io)->told_size; }
static sf_count_t io_tell(void *io) { return ((sound_file_io *)io)->at; }
static sf_count_t io_write(const void *, sf_count_t, void *) { return 0; }

static sf_count_t io_seek(sf_count_t offset, int whence, void *data)
{
    sound_file_io *io = (sound_file_io *)data;
    sf_count_t base = whence == SEEK_CUR ? io->at : whence == SEEK_END ? io->size : 0;
    if (offset < -base)
        return -1;
    io->at = base + offset;
    return io->at;
}

// STREAMINFO's 36-bit count of samples: the low 4 bits of byte 21 and bytes 22 to 25.
constexpr sf_count_t flac_count_first = 21, flac_count_end = 26;

static sf_count_t io_read(void *into, sf_count_t bytes, void *data)
{
    sound_file_io *io = (sound_file_io *)data;
    int64_t got = sound_file_read_at(io->fd, into, bytes, io->at);
    if (got < 0)
        io->failed = true;
    if (got <= 0)
        return 0;
    unsigned char *read = (unsigned char *)into;
    sf_count_t from = io->at > flac_count_first ? io->at : flac_count_first;
    for (sf_count_t at = from; io->flac_count_hidden && at < flac_count_end && at < io->at + got; at++)
        read[at - io->at] &= at == flac_count_first ? 0xf0 : 0x00;
    io->at += got;
    return got;
}

// libsndfile ends a stream at the length its header gives, and a header can understate it (a
// FLAC's STREAMINFO, an Ogg file's last granule). Where the format's frames carry themselves,
// the header's word is hidden, so that decoding goes on to the last frame: a FLAC's count reads
// as "unknown", and an Ogg file's size as unknown, so that its last page is not looked for. A
// WAV's data chunk is the format's own bound (other chunks may follow it) and is left as it is.
static void hide_header_lengths(sound_file_io *io)
{
    unsigned char head[5] = {};
    io->told_size = io->size;
    if (sound_file_read_at(io->fd, head, sizeof head, 0) != (int64_t)sizeof head)
        return;
    if (memcmp(head, "fLaC", 4) == 0 && (head[4] & 0x7f) == 0)  // STREAMINFO comes first
        io->flac_count_hidden = true;
    if (memcmp(head, "OggS", 4) == 0)
        io->told_size = SF_COUNT_MAX;
}

bool sound_source_open(sound_source *source, int fd, const std::atomic<bool> *abandoned)
{
    *source = sound_source{};
    source->abandoned = abandoned;
    int64_t size = sound_file_size(fd);
    if (size < 0)
        return false;
    source->io = sound_file_io{fd, 0, (sf_count_t)size, (sf_count_t)size, false, false};
    if (sound_mp3_recognise(fd)) {
        source->mp3 = sound_mp3_open(fd, &source->rate, abandoned);
        source->channels = 2;  // the MP3 decoder always gives stereo
        return source->mp3 != nullptr;
    }
    hide_header_lengths(&source->io);
    SF_VIRTUAL_IO calls = {io_length, io_seek, io_read, io_write, io_tell};
    SF_INFO info_sf = {};
    source->file = sf_open_virtual(&calls, SFM_READ, &info_sf, &source->io);
    if (!source->file)
        return false;
    source->rate = info_sf.samplerate;
    source->channels = info_sf.channels;
    return true;
}

long sound_source_read(sound_source *source, float *frames, long count)
{
    if (source->abandoned->load())
        return 0;
    if (source->mp3)
        return sound_mp3_read(source->mp3, frames, count);
    return (long)sf_readf_float(source->file, frames, count);
}

bool sound_source_failed(const sound_source *source)
{
    return source->io.failed || (source->mp3 && sound_mp3_failed(source->mp3));
}

void sound_source_close(sound_source *source)
{
    if (source->file)
        sf_close(source->file);
    sound_mp3_close(source->mp3);
    source->file = nullptr;
    source->mp3 = nullptr;
}

// Frames at the file's rate to frames at the mixing rate, saturated far beyond any music.
int64_t sound_frames_at_mix_rate(int64_t file_frames, double ratio)
{
    double frames = (double)file_frames * ratio;
    return frames < 9.0e18 ? (int64_t)frames : (int64_t)9.0e18;
}

bool sound_decoder_open(sound_stream *stream, const char *path)
{
    stream->fd = sound_file_open(path);
    if (stream->fd < 0 || !sound_source_open(&stream->source, stream->fd, &stream->abandoned)) {
        sound_decoder_close(stream);
        return false;
    }
    int rate = stream->source.rate, channels = stream->source.channels;
    double ratio = (double)sound_rate / (double)rate;
    if (channels < 1 || rate < 1 || rate > highest_file_rate || !src_is_valid_ratio(ratio)) {
        sound_decoder_close(stream);
        return false;
    }
    stream->file_frames = (float *)malloc(sizeof(float) * SOUND_CHUNK_FRAMES * (size_t)channels);
    stream->resample_ratio = ratio;
    if (rate != sound_rate) {
        int error = 0;
        stream->resampler = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    }
    if (!stream->file_frames || (rate != sound_rate && !stream->resampler)) {
        sound_decoder_close(stream);
        return false;
    }
    return true;
}

void sound_decoder_close(sound_stream *stream)
{
    sound_scan_stop(stream);
    sound_source_close(&stream->source);
    if (stream->resampler)
        src_delete(stream->resampler);
    free(stream->file_frames);
    if (stream->fd >= 0)
        sound_file_close(stream->fd);
    stream->fd = -1;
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
    long got = sound_source_read(&stream->source, stream->file_frames, SOUND_CHUNK_FRAMES);
    if (got <= 0) {
        stream->input_ended = true;
        got = 0;
    }
    fold_to_stereo(stream->file_frames, stream->source.channels, got, stream->stereo_in);
    stream->stereo_in_count = got;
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
