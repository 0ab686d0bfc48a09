// Sound layer internals shared by the calls, the stream, the decoder, the length scan, the device
// output with its two outputs, and the three clocks.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <samplerate.h>
#include <sndfile.h>
#include <thread>

#include "sound/sound.h"
#include "sound/sound_fold.h"
#include "sound/sound_time.h"

struct sound_mp3;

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

// The real length, found by decoding the file through a source of its own on a thread. It can be
// started and waited for from any thread (the keeper's silent clock, a caller of the length).
struct sound_scan {
    std::mutex lock;                   // over started and thread
    std::condition_variable finished;  // done has been set
    std::thread thread;
    sound_source source;
    std::atomic<int64_t> file_frames;  // decoded so far, at the file's rate
    std::atomic<bool> done;            // file_frames is the whole length, unless failed
    std::atomic<bool> failed;          // the file could not be read through: no length is known
    std::atomic<bool> stop;
    bool started;
};

struct sound_stream {
    int fd;
    sound_source source;
    float stereo_in[SOUND_CHUNK_FRAMES * 2];  // downmixed, at the file's rate
    long stereo_in_count;
    long stereo_in_used;
    bool input_ended;
    SRC_STATE *resampler;        // null when the file's rate is the mixing rate
    double resample_ratio;
    float mixed[SOUND_CHUNK_FRAMES * 2 * 8];  // at the mixing rate, ready to hand out
    long mixed_count;
    long mixed_used;
    std::atomic<bool> ended;
    std::atomic<int64_t> length_frames;  // at the mixing rate, once decoding has reached the end
    std::atomic<int64_t> frames_played;
    std::atomic<bool> playing;
    std::atomic<bool> abandoned;         // stopped: the decoder gives up whatever it is crossing
    std::atomic<int64_t> silent_from_frame;   // where the silent clock took the stream up
    std::atomic<uint32_t> silent_from_ticks;  // SDL_GetTicks then
    sound_scan scan;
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

// Decoder: fills stream->mixed with the next piece; false at the end of the stream.
bool sound_decode_more(sound_stream *stream);
bool sound_decoder_open(sound_stream *stream, const char *path);
void sound_decoder_close(sound_stream *stream);
// Decodes and drops frames until frames_played reaches `frame` or the stream ends.
void sound_stream_skip_to(sound_stream *stream, int64_t frame);

// Length scan (sound_scan.cpp). The end known so far at the mixing rate: the real length once
// known, else the frames decoded so far (the music lasts at least that long).
void sound_scan_start(sound_stream *stream);
void sound_scan_wait(sound_stream *stream);
void sound_scan_stop(sound_stream *stream);
int64_t sound_known_end(sound_stream *stream);
int64_t sound_frames_at_mix_rate(int64_t file_frames, double ratio);

// A clock: where the stream is taken up when it plays, and where its position comes from.
// sound_init chooses one (sound_calls.cpp); until then no clock plays anything.
struct sound_clock_ops {
    bool (*play)(sound_stream *stream);         // false: the stream does not play
    int32_t (*position)(sound_stream *stream);  // ms from the stream's start
    void (*stop)(sound_stream *stream);         // lets go of the stream, whatever it is doing
    sound_clock (*running)(void);               // which clock the position follows now
};
extern const sound_clock_ops sound_device_clock;   // sound_clock_device.cpp
extern const sound_clock_ops sound_virtual_clock;  // sound_clock_virtual.cpp

// An audio output the output keeper plays through: SDL's (sound_output_sdl.cpp), PipeWire's own
// (sound_output_pipewire.cpp) or WASAPI's (sound_output_wasapi.cpp). Its callback hands out
// frames with sound_device_fill.
struct sound_output_ops {
    const char *name;
    bool (*open)(int mix_rate);  // on the keeper: waits as long as the server does
    void (*close)(void);
    void (*lock)(void);          // keeps the callback out until unlock
    void (*unlock)(void);
    void (*play)(bool on);       // opened paused
    bool (*gone)(void);          // the server went away, or the output was closed behind the layer's back
};
// The outputs the keeper tries, in order, each where the environment wants it: one table per
// platform (sound_outputs_linux.cpp, sound_outputs_windows.cpp), the last wanted everywhere.
struct sound_output_choice {
    const sound_output_ops *output;
    bool (*wanted)(void);
};
extern const sound_output_choice sound_outputs[];
extern const int sound_output_count;

extern const sound_output_ops sound_output_sdl;
// SDL's output takes whichever driver SDL_AUDIODRIVER names, or SDL's own choice.
bool sound_output_sdl_wanted(void);
// SDL's output on each platform (sound_output_sdl_linux.cpp, sound_output_sdl_windows.cpp).
// Whether the library below SDL 1.2 says its output has stopped (the server went away): SDL 2
// under sdl12-compat on Linux, SDL 1.2 itself on Windows.
bool sound_output_sdl_stopped(void);
// Keeps the libraries below SDL's audio from printing their own errors, before it starts.
void sound_output_sdl_quiet(void);
// Runs `handler` as the program exits, with its exit status where the platform tells it
// (sound_exit_linux.cpp, sound_exit_windows.cpp).
void sound_on_exit(void (*handler)(int status));
// PipeWire's output (Linux) is for the environment's default audio driver or SDL_AUDIODRIVER=pipewire.
extern const sound_output_ops sound_output_pipewire;
bool sound_pipewire_wanted(void);
// Connects a new PipeWire stream as 16-bit stereo at `rate` (native order), linked by the session
// manager, its buffers mapped and processed on the data thread: playback, or a capture.
struct pw_stream;
bool sound_pipewire_connect(pw_stream *stream, bool playback, int rate);
// WASAPI's output (Windows) is for the environment's default audio driver or SDL_AUDIODRIVER=wasapi:
// SDL_AUDIODRIVER=dsound, waveout, disk or dummy leaves the music to SDL 1.2's output.
extern const sound_output_ops sound_output_wasapi;
bool sound_wasapi_wanted(void);

// The output's callback: `frames` of 16-bit stereo into `out`, the first of which is heard
// after the `queued` frames at the mixing rate that wait ahead of it at monotonic time now_ns.
void sound_device_fill(int16_t *out, int64_t frames, int64_t now_ns, int64_t queued);

// Output keeper (sound_output_keeper.cpp): the output opened, watched and reopened by a thread of the
// layer's own; while it does not play, the silent clock stands in from where it left off.
// Returns at once: true when the output is open already, else the keeper goes on trying.
bool sound_device_open(int mix_rate);
void sound_device_attach(sound_stream *stream);   // null detaches
int32_t sound_device_position(sound_stream *stream);
bool sound_device_is_open(void);
const char *sound_output_name(void);  // the open output's name ("SDL", "PipeWire", "WASAPI"), else ""

// The device clock's heard clock (sound_clock_device.cpp), published by the audio callback and
// read by the other threads without a lock. The writers are the callback and whoever holds the
// output's own lock (sound_output_ops.lock); the readers hold the keeper's lock.
void sound_device_clock_restart(int rate);
void sound_device_clock_on_callback(int64_t now_ns, int64_t handed, int64_t buffer, int64_t queued);
int64_t sound_device_clock_frame(int64_t now_ns, int64_t stream_handed);

// Silent clock (sound_clock_silent.cpp).
int32_t sound_silent_time(uint32_t play_ticks, uint32_t now_ticks, int64_t length_ms);
void sound_silent_begin(sound_stream *stream, int64_t from_frame);
int64_t sound_silent_frame(sound_stream *stream);
int32_t sound_silent_position(sound_stream *stream);
