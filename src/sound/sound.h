// Sound layer: streams one music file to an audio output (PipeWire's own stream where a PipeWire
// server answers, else SDL's audio) and reports how far it has been heard. It stands in for an
// outside streaming sound library. The show plays its music with the six calls from sound_init
// to sound_stream_close, asks which clock runs, and lets go of the output as it ends; the rest
// serve the capture's virtual clock.
#pragma once
#include <cstdint>

struct sound_stream;

// Open mode: a stream whose position is exact to the decoded frame (the only mode there is).
constexpr unsigned SOUND_MPEG_ACCURATE = 0x20000;

// Where the play position comes from, chosen by sound_init.
enum sound_clock {
    SOUND_CLOCK_NONE,     // before sound_init: a stream does not play and its position is 0
    SOUND_CLOCK_DEVICE,   // frames the audio device has taken from the stream
    SOUND_CLOCK_SILENT,   // no device playing: real time, up to the stream's length
    SOUND_CLOCK_VIRTUAL,  // the caller pulls the frames itself (offline rendering)
};

// Never waits for an output, which opens on a thread of the layer's own: until it answers (or
// for good, where there is none) a stream plays on the silent clock. True when the clock plays
// at once: the virtual one, or the device's with its output open already. Called again, it
// chooses the output again under the environment as it is then (SDL_AUDIODRIVER, a PipeWire
// server's folder), and opens again one that has gone (SDL_Quit closes SDL's).
bool sound_init(int mix_rate, int max_channels, unsigned flags);
sound_stream *sound_stream_open(const char *path, unsigned mode, int memory_length);
bool sound_stream_play(int channel, sound_stream *stream);  // false before sound_init
int32_t sound_stream_time(sound_stream *stream);  // ms from the stream's start; 0 without a stream or a clock
bool sound_stream_stop(sound_stream *stream);
bool sound_stream_close(sound_stream *stream);

// Decodes the next frames as interleaved 16-bit stereo at the mixing rate, silence past the
// end, and counts them as played. Returns how many frames came from the stream.
int64_t sound_stream_read(sound_stream *stream, int16_t *stereo, int64_t frames);

// Length of the stream at the mixing rate, in frames: what the file really decodes to, whatever
// its header says. Unless the stream has been read to its end, the file is decoded through
// once to find it (a fraction of the time it plays); -1 when a read of the file failed on the
// way, so that no length is known. 0 without a stream.
int64_t sound_stream_length(sound_stream *stream);

sound_clock sound_active_clock(void);

// Lets go of the audio output as the program ends, after the stream has stopped: true when it
// has closed (or there was none). False when it does not answer (a stopped server): it is left
// open, since closing it, or SDL's shutdown, would wait for the server for good, and the caller
// ends the process without either. No output opens after it.
bool sound_release_output(void);
int sound_mix_rate(void);  // Hz: what sound_init was given, 44100 before it

// The virtual clock: asked for before sound_init, which then opens no device; the caller reads
// the stream with sound_stream_read, and the position follows the frames it has read.
void sound_use_virtual_clock(void);
// Frames of audio from the start up to video frame n at fps frames a second.
int64_t sound_virtual_frames_at(int64_t video_frame, int fps);
