// A private sound server (PulseAudio, or PipeWire with its PulseAudio protocol) with a null sink,
// and a recording of that sink's monitor that tells which music frame is heard when: the ground
// truth for the sound layer's play position.
#pragma once
#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

enum server_kind { server_pulseaudio, server_pipewire };

// The sound servers, and the sound layer's outputs on them: SDL's PulseAudio driver on PulseAudio
// and on PipeWire's PulseAudio protocol, and the layer's own PipeWire output (which
// SDL_AUDIODRIVER=pipewire leaves it to).
struct server_case {
    const char *name;  // for test names and reports
    server_kind kind;
    const char *sdl_driver;  // SDL_AUDIODRIVER
    const char *output;      // the output the layer opens: "SDL" or "PipeWire"
};
extern const server_case server_cases[3];

// A server in a private runtime directory with one null sink "show" at 44100 Hz, stereo; stopped,
// then removed with its directory. PipeWire runs with its PulseAudio protocol loaded from its own
// configuration, and WirePlumber beside it to link the streams. `server` is what PULSE_SERVER
// takes; on failure it is empty and `error` says why, `missing` when the server is not installed.
// The server is the child process itself: stopping it (SIGSTOP to pid) stops the output.
struct sound_server : child_process {
    temp_dir home;  // the server's runtime directory and home
    child_process manager;  // PipeWire's session manager, in a process group of its own
    server_kind kind;
    std::string server, error;
    bool missing = false;
    explicit sound_server(server_kind kind = server_pulseaudio);
    ~sound_server();
    // Points this process's clients (libpulse, SDL's drivers, the layer's PipeWire output) at the server.
    void point_clients_here(const char *sdl_driver) const;
};
using pulse_server = sound_server;  // a PulseAudio one unless asked otherwise

int64_t monotonic_now_ns(void);

struct pipewire_recorder;

// Records the null sink's monitor from start() to stop(), with the monotonic time at which each
// recorded frame is played by the sink (the monitor hands frames over before they are played).
struct monitor_recording {
    pa_threaded_mainloop *loop = nullptr;
    pipewire_recorder *pipewire = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    std::vector<int16_t> samples;                  // interleaved stereo, as recorded
    std::vector<std::pair<int64_t, int64_t>> times;  // (recorded frame, ns it is heard)
    std::string error;
    // Through the server's own protocol: on PipeWire stamped by the graph's cycles (its PulseAudio
    // protocol's stamps stray by tens of ms), at the server PIPEWIRE_RUNTIME_DIR points to.
    bool start(const sound_server &server);
    bool start_pulse_protocol(const std::string &server);  // on either server
    // Waits, up to timeout_ms, until the frames heard at until_ns have been recorded.
    bool wait_heard(int64_t until_ns, int timeout_ms);
    void stop();
    ~monitor_recording() { stop(); }
    // Keeps the recording's thread off samples and times.
    void lock();
    void unlock();
};
// Asks the recording's server for the streams playing on it (its sink inputs), each handed to
// `each` on the recording's own loop thread, and returns once the answer is whole, or at once
// when `give_up` says so.
void ask_sink_inputs(monitor_recording &recording, pa_sink_input_info_cb_t each, void *userdata,
                     const std::function<bool()> &give_up = [] { return false; });


// Which music frame is heard when, worked out from a recording and the music's own samples.
struct heard_map {
    int rate = 44100;
    double start_ns = 0;                         // when recorded frame 0 is heard
    // From each piece's recorded frame on, the music plays on from its music frame, or holds
    // there while the output has run dry.
    struct piece {
        int64_t recorded, music;
        bool playing;
    };
    std::vector<piece> pieces;
    int64_t recorded_frames = 0;
    int64_t music_frames = 0;
    int gaps = 0;            // times the music moved later in the recording: the output ran dry
    int64_t gap_frames = 0;  // the silence those left, in all
    // Music position heard at a monotonic time, in ms; -1 where the recording does not tell.
    double heard_ms(int64_t now_ns) const;
    // The monotonic time at which the music at music_ms is heard; -1 where the recording does not tell.
    double heard_ns(double music_ms) const;
    // When the output first ran dry; INT64_MAX if it never did.
    int64_t first_dry_ns() const;
};
// Finds the music in the recording (its samples come back bit for bit from a null sink); no
// pieces when it is not there. Music that repeats itself is found where it was first played
// unless `first_guess` says near which music frame the recording starts (within two seconds).
heard_map map_heard_music(const monitor_recording &recording, const std::vector<int16_t> &music,
                          int64_t first_guess = -1);

// One reading of the sound layer's position, and its error against the heard music.
struct position_reading {
    int64_t at_ns;        // just before the reading
    int64_t took_ns;      // how long the reading took: a thread held up meanwhile blurs its time
    int32_t reported_ms;
};
template <class read_fn> position_reading take_reading(read_fn read)
{
    int64_t before = monotonic_now_ns();
    int32_t position = read();
    return {before, monotonic_now_ns() - before, position};
}
struct sync_errors {
    std::vector<double> signed_ms;  // reported - heard, where both are within the music
    double median_abs = 0, p95_abs = 0, worst_abs = 0, worst_lead = 0, worst_lag = 0;
};
// Readings that took over a millisecond are left out: when they were taken is not known.
sync_errors measure_errors(const std::vector<position_reading> &readings, const heard_map &map);
