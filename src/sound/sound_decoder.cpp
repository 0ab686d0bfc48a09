// Decoder: reads the music file a chunk at a time (MP3 with libmpg123, everything else with
// libsndfile, every link of a chained Ogg file in turn), folds it to stereo and brings it to the
// mixing rate with libsamplerate.
#include "sound/sound_decoder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sound/sound_file.h"
#include "sound/sound_mp3.h"
#include "sound/sound_ogg_chain.h"
#include "sound/sound_scan.h"
#include "sound/sound_stream.h"
#include "sound/sound_time.h"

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
    if (io->at >= io->size)
        return 0;
    int64_t got = sound_file_read_at(io->fd, into, bytes, io->base + io->at);
    if (got < 0)
        io->failed = true;
    if (got <= 0)
        return 0;
    unsigned char *read = (unsigned char *)into;
    sf_count_t from = io->at > flac_count_first ? io->at : flac_count_first;
    for (sf_count_t at = from; io->flac_count_hidden && at < flac_count_end && at < io->at + got; at++)
        read[at - io->at] &= at == flac_count_first ? 0xf0 : 0x00;
    io->at += got;
    if (io->at > io->read_to)
        io->read_to = io->at;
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

// Room for a chunk of `channels`; false without the memory.
static bool make_room(sound_source *source, int channels)
{
    if (channels <= source->link_frames_room)
        return true;
    free(source->link_frames);
    source->link_frames = (float *)malloc(sizeof(float) * SOUND_CHUNK_FRAMES * (size_t)channels);
    source->link_frames_room = source->link_frames ? channels : 0;
    return source->link_frames != nullptr;
}

// libsndfile on the link at io's base (the whole file but for a chained Ogg file's later links);
// one it cannot read is closed again, and no link follows it.
static bool open_sndfile(sound_source *source)
{
    SF_VIRTUAL_IO calls = {io_length, io_seek, io_read, io_write, io_tell};
    SF_INFO info_sf = {};
    source->file = sf_open_virtual(&calls, SFM_READ, &info_sf, &source->io);
    int channels = info_sf.channels;
    if (source->file && (channels < 1 || channels > SOUND_MOST_CHANNELS || info_sf.samplerate < 1 ||
                         !make_room(source, channels))) {
        sf_close(source->file);
        source->file = nullptr;
    }
    if (!source->file) {
        source->ogg = false;
        return false;
    }
    source->link_rate = info_sf.samplerate;
    source->ogg = (info_sf.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    sound_fold_choose(&source->fold, source->file, info_sf.format, channels);
    return true;
}

bool sound_source_open(sound_source *source, int fd, const std::atomic<bool> *abandoned)
{
    *source = sound_source{};
    source->abandoned = abandoned;
    source->channels = 2;  // every decoder gives stereo
    int64_t size = sound_file_size(fd);
    if (size < 0)
        return false;
    source->io = sound_file_io{fd, 0, 0, (sf_count_t)size, (sf_count_t)size, 0, false, false};
    if (sound_mp3_recognise(fd)) {
        source->mp3 = sound_mp3_open(fd, &source->rate, abandoned);
        return source->mp3 != nullptr;
    }
    hide_header_lengths(&source->io);
    if (!open_sndfile(source))
        return false;
    source->rate = source->link_rate;
    return true;
}

// The next link of a chained Ogg file, where one follows, read from its first page on; a link
// that cannot be opened ends the music there.
static bool open_next_link(sound_source *source)
{
    sound_file_io *io = &source->io;
    if (!source->ogg || io->failed)
        return false;
    int64_t whole = io->base + io->size;
    int64_t next = sound_ogg_next_link(io->fd, io->base, io->base + io->read_to, whole);
    if (next < 0)
        return false;
    sf_close(source->file);
    source->file = nullptr;
    *io = sound_file_io{io->fd, next, 0, whole - next, SF_COUNT_MAX, 0, false, false};
    if (!open_sndfile(source))
        return false;
    sound_link_rate *link = &source->link;
    link->ratio = (double)source->rate / (double)source->link_rate;
    link->count = link->used = 0;
    link->ended = false;
    if (source->link_rate == source->rate || !src_is_valid_ratio(link->ratio))
        return source->link_rate == source->rate;
    int error = 0;
    if (link->resampler)
        return src_reset(link->resampler) == 0;
    link->resampler = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    return link->resampler != nullptr;
}

// Up to a chunk of the link as stereo, at the link's own rate.
static long read_link(sound_source *source, float *stereo, long count)
{
    if (count > SOUND_CHUNK_FRAMES)
        count = SOUND_CHUNK_FRAMES;
    if (!source->file)
        return 0;
    long got = (long)sf_readf_float(source->file, source->link_frames, count);
    if (got > 0)
        sound_fold_frames(&source->fold, source->link_frames, got, stereo);
    return got > 0 ? got : 0;
}

// A link at another rate, brought to the first link's.
static long read_link_at_first_rate(sound_source *source, float *stereo, long count)
{
    sound_link_rate *link = &source->link;
    for (;;) {
        if (link->used == link->count && !link->ended) {
            link->count = read_link(source, link->stereo, SOUND_CHUNK_FRAMES);
            link->used = 0;
            link->ended = link->count == 0;
        }
        long made = sound_resample(link->resampler, link->ratio, link->stereo, link->count, &link->used, link->ended,
                                   stereo, count);
        if (made != 0 || link->ended)
            return made > 0 ? made : 0;
    }
}

long sound_source_read(sound_source *source, float *frames, long count)
{
    if (source->abandoned->load())
        return 0;
    if (source->mp3)
        return sound_mp3_read(source->mp3, frames, count);
    for (;;) {
        bool resampled = source->link_rate != source->rate;
        long got = resampled ? read_link_at_first_rate(source, frames, count) : read_link(source, frames, count);
        if (got > 0 || source->abandoned->load() || !open_next_link(source))
            return got;
    }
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
    if (source->link.resampler)
        src_delete(source->link.resampler);
    free(source->link_frames);
    source->file = nullptr;
    source->mp3 = nullptr;
    source->link.resampler = nullptr;
    source->link_frames = nullptr;
    source->link_frames_room = 0;
}

long sound_resample(SRC_STATE *resampler, double ratio, const float *in, long in_count, long *in_used,
                    bool end_of_input, float *out, long out_room)
{
    SRC_DATA data = {};
    data.data_in = in + 2 * *in_used;
    data.input_frames = in_count - *in_used;
    data.data_out = out;
    data.output_frames = out_room;
    data.end_of_input = end_of_input ? 1 : 0;
    data.src_ratio = ratio;
    if (src_process(resampler, &data) != 0)
        return -1;
    *in_used += data.input_frames_used;
    return data.output_frames_gen;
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
    stream->resample_ratio = ratio;
    if (rate != sound_rate) {
        int error = 0;
        stream->resampler = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    }
    if (rate != sound_rate && !stream->resampler) {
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
    if (stream->fd >= 0)
        sound_file_close(stream->fd);
    stream->fd = -1;
    stream->resampler = nullptr;
}

// A read error ends the stream as its end would.
static void read_chunk(sound_stream *stream)
{
    long got = sound_source_read(&stream->source, stream->stereo_in, SOUND_CHUNK_FRAMES);
    if (got <= 0) {
        stream->input_ended = true;
        got = 0;
    }
    stream->stereo_in_count = got;
    stream->stereo_in_used = 0;
}

static bool resample_more(sound_stream *stream)
{
    for (;;) {
        if (stream->stereo_in_used == stream->stereo_in_count && !stream->input_ended)
            read_chunk(stream);
        long made = sound_resample(stream->resampler, stream->resample_ratio, stream->stereo_in,
                                   stream->stereo_in_count, &stream->stereo_in_used, stream->input_ended,
                                   stream->mixed, SOUND_CHUNK_FRAMES * 8);
        if (made < 0)
            return false;
        stream->mixed_count = made;
        stream->mixed_used = 0;
        if (made > 0)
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
