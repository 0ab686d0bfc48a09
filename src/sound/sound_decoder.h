// The decoder (sound_decoder.cpp): sources that read the music file as stereo at its own rate,
// and the stream's own decoding, brought to the mixing rate.
#pragma once
#include <samplerate.h>
#include <sndfile.h>

#include <atomic>
#include <cstdint>

#include "sound/sound_fold.h"

struct sound_mp3;
struct sound_stream;

constexpr int SOUND_CHUNK_FRAMES = 1024;  // frames decoded from the file at a time

// Reads through its own offset (sound_file.h), so two sources can read one descriptor at once.
// What libsndfile is told of a header's length is arranged so that it decodes every frame there
// is (sound_decoder.cpp).
struct sound_file_io {
    int fd;
    sf_count_t base;               // where the link read begins, in a chained Ogg file; else 0
    sf_count_t at;                 // from base, as are the sizes
    sf_count_t size;
    sf_count_t told_size;          // the size libsndfile is given
    sf_count_t read_to;            // the furthest byte read
    bool flac_count_hidden;        // STREAMINFO's count of samples reads as 0, "unknown"
    bool failed;                   // a read failed: the decoder ended early, not at the end
};

// A link of a chained Ogg file at another rate than the first link's is brought to that rate.
struct sound_link_rate {
    SRC_STATE *resampler;        // null while the link's rate is the first link's
    double ratio;
    float stereo[SOUND_CHUNK_FRAMES * 2];  // folded, at the link's rate
    long count, used;
    bool ended;
};

// One decoder on the music file: MP3 through libmpg123, everything else through libsndfile,
// read as stereo at the rate of the file (of its first link, when it is a chained Ogg file).
struct sound_source {
    SNDFILE *file;
    sound_mp3 *mp3;              // in place of file for MP3 (sound_mp3.cpp)
    sound_file_io io;
    const std::atomic<bool> *abandoned;  // its owner's: once set, reads end at once
    int channels;                // of what a read gives: 2
    int rate;
    bool ogg;                    // links may follow the one read (sound_ogg_chain.cpp)
    int link_rate;
    float *link_frames;          // one chunk as libsndfile reads it, all the link's channels
    int link_frames_room;        // channels link_frames has room for
    sound_fold fold;
    sound_link_rate link;
};

// Sources: open on a descriptor they do not own; read gives frames of all channels, 0 at the end
// and from the moment `abandoned` is set.
bool sound_source_open(sound_source *source, int fd, const std::atomic<bool> *abandoned);
long sound_source_read(sound_source *source, float *frames, long count);
bool sound_source_failed(const sound_source *source);  // a read of the file failed on the way
void sound_source_close(sound_source *source);
// libsamplerate over the frames from in_used to in_count (stereo), into at most out_room frames;
// in_used moves on by what it took. The frames made, or -1 on the resampler's failure.
long sound_resample(SRC_STATE *resampler, double ratio, const float *in, long in_count, long *in_used,
                    bool end_of_input, float *out, long out_room);
// `ratio`: the mixing rate over the file's.
int64_t sound_frames_at_mix_rate(int64_t file_frames, double ratio);

// The stream's decoder: fills stream->mixed with the next piece; false at the end of the stream.
bool sound_decode_more(sound_stream *stream);
bool sound_decoder_open(sound_stream *stream, const char *path);
void sound_decoder_close(sound_stream *stream);
