// A private sound server for tests and the sync checks, and the heard music read back from its
// null sink's monitor, each recorded frame stamped with the time the sink plays it.
#include "support/pulse.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "support/pipewire_monitor.h"
#include "support/waiting.h"

constexpr int pulse_rate = 44100;

int64_t monotonic_now_ns(void)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

static bool socket_answers(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bool answered = connect(fd, (sockaddr *)&address, sizeof address) == 0;
    close(fd);
    return answered;
}

const server_case server_cases[3] = {
    {"pulseaudio", server_pulseaudio, "pulseaudio", "SDL"},
    {"pipewire_pulse", server_pipewire, "pulseaudio", "SDL"},
    {"pipewire", server_pipewire, "pipewire", "PipeWire"},
};

// PipeWire with just what a null sink, the streams and the PulseAudio protocol need; no D-Bus. The
// graph runs at the music's rate, so the monitor gives the music back bit for bit. A timer drives
// the graph rather than the sink: a capture of a sink that drives runs at the cycle's start, before
// the sink has taken that cycle's frames, and so records each cycle's music one cycle late. Driven
// from outside, the sink and its monitor both run in the cycle that plays the music.
static const char pipewire_conf[] = R"(context.properties = {
    core.daemon = true
    core.name = pipewire-0
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
    support.dbus = false
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
    { name = libpipewire-module-protocol-pulse args = { server.address = [ "unix:native" ] } }
]
context.objects = [
    { factory = adapter args = { factory.name = support.null-audio-sink node.name = show
      media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 44100 object.linger = true
      priority.driver = 1000 priority.session = 1000 node.group = show.group } }
    { factory = spa-node-factory args = { factory.name = support.node.driver node.name = timer
      node.group = show.group priority.driver = 20000 clock.rate = 44100 } }
]
)";

static bool on_path(const std::string &program)
{
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t from = 0; from <= dirs.size();) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos)
            to = dirs.size();
        if (access((dirs.substr(from, to - from) + "/" + program).c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

// The server's state, cookie, sockets and configuration all stay in the private directory, also
// as root. Its process group of its own lets a launcher be stopped with what it started.
static void spawn(child_process &process, const std::vector<std::string> &argv, const std::string &dir,
                  const std::string &log)
{
    process_options options;
    for (const char *var : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "HOME",
                            "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_CONFIG_DIR"})
        options.env.push_back(std::string(var) + "=" + dir);
    options.unset = {"PULSE_SERVER", "PIPEWIRE_REMOTE", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"};
    options.out = log;
    options.err_to_out = true;
    options.search_path = true;
    process.start(argv, options);
}

// Ready when its socket answers; a minute is the bound on a loaded machine.
static std::string await_socket(child_process &process, const std::string &name, const std::string &socket_path,
                                const std::string &log)
{
    if (process.pid < 0)
        return "cannot fork for " + name;
    bool answers = wait_for([&] { return !process.running() || socket_answers(socket_path); }, 60000);
    if (!answers)
        return name + " did not answer on " + socket_path + " within a minute: " + read_bytes(log);
    if (!process.running())
        return name + " ended before its socket answered: " + read_bytes(log);
    return "";
}

// WirePlumber names the default sink once it has taken the null sink in. A stream it meets before
// then is told "no node available" and fails, so the server is not handed out until then.
static std::string await_session_manager(const std::string &dir)
{
    std::string last;
    bool settled = wait_for([&] {
        run_result got = run_program({"/usr/bin/pw-metadata", "-n", "default", "0", "default.audio.sink"},
                                     {"PIPEWIRE_RUNTIME_DIR=" + dir}, dir);
        last = got.out + got.err;
        return got.status == 0 && last.find("\"show\"") != std::string::npos;
    }, 60000);
    if (settled)
        return "";
    return "WirePlumber named no default sink within a minute (pw-metadata: " + last + "): " +
           read_bytes(dir + "/wireplumber.log");
}

sound_server::sound_server(server_kind kind) : kind(kind)
{
    const std::string &dir = home.path;
    const char *needed = kind == server_pulseaudio ? "pulseaudio" : "pipewire";
    for (const char *program : {needed, kind == server_pipewire ? "wireplumber" : needed,
                                kind == server_pipewire ? "dbus-run-session" : needed}) {
        if (!on_path(program)) {
            missing = true;
            error = std::string(program) + " is not installed (scripts/install-deps.sh tests installs it)";
            return;
        }
    }
    // PipeWire's PulseAudio protocol takes its runtime directory from PULSE_RUNTIME_PATH too.
    std::string socket_path = dir + "/native", log = dir + "/server.log";
    if (kind == server_pulseaudio) {
        spawn(*this, {"pulseaudio", "-n", "--system=no", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--log-target=stderr", "--log-level=notice", "-L",
                     "module-native-protocol-unix auth-anonymous=1 socket=" + socket_path, "-L",
                     "module-null-sink sink_name=show rate=44100 format=s16le channels=2"},
                    dir, log);
    } else {
        write_bytes(dir + "/pipewire.conf", pipewire_conf);
        spawn(*this, {"pipewire"}, dir, log);
    }
    error = await_socket(*this, needed, socket_path, log);
    if (!error.empty())
        return;
    // WirePlumber leaves PipeWire at once without a session bus: it gets a private one.
    if (kind == server_pipewire) {
        spawn(manager, {"dbus-run-session", "--", "wireplumber"}, dir, dir + "/wireplumber.log");
        error = await_session_manager(dir);
        if (!error.empty())
            return;
    }
    server = "unix:" + socket_path;
}

sound_server::~sound_server()
{
    manager.stop();
    stop();
}

void sound_server::point_clients_here(const char *sdl_driver) const
{
    setenv("PULSE_SERVER", server.c_str(), 1);
    setenv("PIPEWIRE_RUNTIME_DIR", home.path.c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    setenv("SDL_AUDIODRIVER", sdl_driver, 1);
}

// Runs in the main loop's thread: each fragment is stamped with the time its first frame is
// played, now minus the stream's latency, which is negative on a monitor (not yet played).
static void on_monitor_data(pa_stream *stream, size_t, void *userdata)
{
    monitor_recording *recording = (monitor_recording *)userdata;
    while (pa_stream_readable_size(stream) > 0) {
        const void *data;
        size_t bytes;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        int64_t first_frame = (int64_t)recording->samples.size() / 2;
        pa_usec_t latency;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
            int64_t latency_ns = (int64_t)latency * 1000 * (negative ? -1 : 1);
            recording->times.emplace_back(first_frame, monotonic_now_ns() - latency_ns);
        }
        size_t count = bytes / 2;
        if (data)
            recording->samples.insert(recording->samples.end(), (const int16_t *)data, (const int16_t *)data + count);
        else
            recording->samples.insert(recording->samples.end(), count, 0);  // a hole: silence
        pa_stream_drop(stream);
    }
}

static void on_state(pa_context *, void *userdata)
{
    pa_threaded_mainloop_signal((pa_threaded_mainloop *)userdata, 0);
}

static void on_stream_state(pa_stream *, void *userdata)
{
    pa_threaded_mainloop_signal((pa_threaded_mainloop *)userdata, 0);
}

bool monitor_recording::start(const sound_server &server)
{
    if (server.kind == server_pulseaudio)
        return start_pulse_protocol(server.server);
    pipewire = pipewire_recorder_start(this, error);
    return pipewire != nullptr;
}

bool monitor_recording::start_pulse_protocol(const std::string &server)
{
    loop = pa_threaded_mainloop_new();
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "sync monitor");
    pa_context_set_state_callback(context, on_state, loop);
    pa_threaded_mainloop_lock(loop);
    pa_threaded_mainloop_start(loop);
    bool ready = false;
    if (pa_context_connect(context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (;;) {
            pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) {
                ready = state == PA_CONTEXT_READY;
                break;
            }
            pa_threaded_mainloop_wait(loop);
        }
    }
    if (ready) {
        pa_sample_spec spec = {PA_SAMPLE_S16LE, pulse_rate, 2};
        stream = pa_stream_new(context, "monitor", &spec, nullptr);
        pa_buffer_attr attr = {(uint32_t)-1, (uint32_t)-1, (uint32_t)-1, (uint32_t)-1, 4 * 4410};  // 100 ms fragments
        pa_stream_set_read_callback(stream, on_monitor_data, this);
        pa_stream_set_state_callback(stream, on_stream_state, loop);
        auto flags = (pa_stream_flags_t)(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        ready = pa_stream_connect_record(stream, "show.monitor", &attr, flags) >= 0;
        while (ready) {
            pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state)) {
                ready = state == PA_STREAM_READY;
                break;
            }
            pa_threaded_mainloop_wait(loop);
        }
    }
    if (!ready)
        error = std::string("cannot record the monitor of the null sink: ") + pa_strerror(pa_context_errno(context));
    pa_threaded_mainloop_unlock(loop);
    return ready;
}

bool monitor_recording::wait_heard(int64_t until_ns, int timeout_ms)
{
    return wait_for([&] {
        lock();
        bool heard = !times.empty() && times.back().second > until_ns;
        unlock();
        return heard;
    }, timeout_ms);
}

void monitor_recording::lock()
{
    if (pipewire)
        pipewire_recorder_lock(pipewire);
    else
        pa_threaded_mainloop_lock(loop);
}

void monitor_recording::unlock()
{
    if (pipewire)
        pipewire_recorder_unlock(pipewire);
    else
        pa_threaded_mainloop_unlock(loop);
}

void monitor_recording::stop()
{
    if (pipewire) {
        pipewire_recorder_stop(pipewire);
        pipewire = nullptr;
    }
    if (!loop)
        return;
    // Each ended in turn, so that no timing request of the stream is left in flight.
    pa_threaded_mainloop_lock(loop);
    if (stream) {
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        while (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            pa_threaded_mainloop_wait(loop);
        pa_stream_unref(stream);
    }
    pa_context_disconnect(context);
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        pa_threaded_mainloop_wait(loop);
    pa_context_unref(context);
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    stream = nullptr;
    context = nullptr;
}

constexpr int64_t match_block = 1024;  // frames compared at a time
constexpr int match_silence = 32;      // a block no louder than this is silence, and matches anywhere

static bool block_is_silent(const int16_t *samples)
{
    for (int64_t i = 0; i < 2 * match_block; i++)
        if (abs(samples[i]) > match_silence)
            return false;
    return true;
}

static bool block_matches(const int16_t *recorded, const std::vector<int16_t> &music, int64_t music_frame)
{
    if (music_frame < 0 || music_frame + match_block > (int64_t)music.size() / 2)
        return false;
    return std::equal(recorded, recorded + 2 * match_block, music.begin() + 2 * music_frame);
}

// The music frame a recorded block holds: near where the last block said, later by any gap
// the output left, or anywhere from the music's start for the first block.
static int64_t find_block(const int16_t *recorded, const std::vector<int16_t> &music, int64_t expected)
{
    int64_t music_frames = (int64_t)music.size() / 2;
    if (expected < 0) {
        for (int64_t j = 0; j + match_block <= music_frames; j++)
            if (block_matches(recorded, music, j))
                return j;
        return -1;
    }
    for (int64_t d = 0; d <= 2 * pulse_rate; d++)
        for (int64_t j : {expected - d, expected + d})
            if (block_matches(recorded, music, j))
                return j;
    return -1;
}

heard_map map_heard_music(const monitor_recording &recording, const std::vector<int16_t> &music,
                          int64_t first_guess)
{
    heard_map map;
    map.music_frames = (int64_t)music.size() / 2;
    // The monitor's frames come at the sink's steady rate, but its latency reads wrong for a
    // second or so whenever the sink's latency changes: the stamps that agree most, within half a
    // millisecond, hold.
    std::vector<double> starts;
    for (auto [frame, heard_ns] : recording.times)
        starts.push_back((double)heard_ns - (double)frame * 1e9 / pulse_rate);
    std::sort(starts.begin(), starts.end());
    size_t best_from = 0, best_count = 0;
    for (size_t from = 0, to = 0; from < starts.size(); from++) {
        while (to < starts.size() && starts[to] - starts[from] <= 500000)
            to++;
        if (to - from > best_count) {
            best_count = to - from;
            best_from = from;
        }
    }
    if (best_count > 0)
        map.start_ns = starts[best_from + best_count / 2];
    map.recorded_frames = (int64_t)recording.samples.size() / 2;
    int64_t shift = -1, last_match = 0;  // shift: recorded frame minus music frame
    for (int64_t m = 0; m + match_block <= map.recorded_frames; m += match_block) {
        const int16_t *block = recording.samples.data() + 2 * m;
        if (block_is_silent(block))
            continue;
        int64_t expected = shift >= 0 ? m - shift : first_guess < 0 ? -1 : first_guess + m;
        int64_t j = find_block(block, music, expected);
        if (j < 0)
            continue;
        if (shift < 0) {
            map.pieces.push_back({m - j, 0, true});
        } else if (m - j > shift) {
            // The output ran dry: the music stops where the recording first leaves it, and goes
            // on from there after the silence.
            int64_t stop = last_match;
            while (stop < m && recording.samples[2 * stop] == music[2 * (stop - shift)] &&
                   recording.samples[2 * stop + 1] == music[2 * (stop - shift) + 1])
                stop++;
            map.gaps++;
            map.gap_frames += m - j - shift;
            map.pieces.push_back({stop, stop - shift, false});
            map.pieces.push_back({stop - shift + (m - j), stop - shift, true});
        } else if (m - j < shift) {
            map.pieces.push_back({m, j, true});  // frames skipped
        }
        shift = m - j;
        last_match = m;
    }
    return map;
}

double heard_map::heard_ms(int64_t now_ns) const
{
    double recorded = ((double)now_ns - start_ns) * rate / 1e9;
    if (pieces.empty() || recorded < 0 || recorded > (double)recorded_frames)
        return -1;  // outside the recording
    auto after = std::upper_bound(pieces.begin(), pieces.end(), recorded,
                                  [](double frame, const piece &p) { return frame < (double)p.recorded; });
    if (after == pieces.begin())
        return 0;  // before the music
    const piece &at = *(after - 1);
    double music = (double)at.music + (at.playing ? recorded - (double)at.recorded : 0);
    return std::clamp(music, 0.0, (double)music_frames) * 1000.0 / rate;
}

double heard_map::heard_ns(double music_ms) const
{
    double music = music_ms * rate / 1000.0;
    for (size_t i = 0; i < pieces.size(); i++) {
        const piece &p = pieces[i];
        int64_t piece_end = i + 1 < pieces.size() ? pieces[i + 1].recorded : recorded_frames;
        if (p.playing && music >= (double)p.music && music < (double)(p.music + piece_end - p.recorded))
            return start_ns + ((double)p.recorded + music - (double)p.music) * 1e9 / rate;
    }
    return -1;
}

int64_t heard_map::first_dry_ns() const
{
    for (const piece &p : pieces)
        if (!p.playing)
            return (int64_t)(start_ns + (double)p.recorded * 1e9 / rate);
    return INT64_MAX;
}

static double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    size_t at = std::min(values.size() - 1, (size_t)(q * (double)values.size()));
    std::nth_element(values.begin(), values.begin() + at, values.end());
    return values[at];
}

sync_errors measure_errors(const std::vector<position_reading> &readings, const heard_map &map)
{
    sync_errors errors;
    double music_ms = (double)map.music_frames * 1000.0 / map.rate;
    std::vector<double> absolute;
    for (const position_reading &r : readings) {
        double heard = map.heard_ms(r.at_ns);
        if (heard < 0 || r.took_ns > 1000000)
            continue;
        bool started = heard > 0 || r.reported_ms > 0;
        bool both_at_end = heard >= music_ms - 1 && r.reported_ms >= (int32_t)music_ms - 1;
        if (!started || both_at_end)
            continue;
        double error = r.reported_ms - heard;
        errors.signed_ms.push_back(error);
        absolute.push_back(std::fabs(error));
        errors.worst_lead = std::max(errors.worst_lead, error);
        errors.worst_lag = std::max(errors.worst_lag, -error);
    }
    errors.median_abs = quantile(absolute, 0.5);
    errors.p95_abs = quantile(absolute, 0.95);
    errors.worst_abs = quantile(absolute, 1.0);
    return errors;
}

// The answer comes on the recording's own loop thread: looked for every millisecond.
void ask_sink_inputs(monitor_recording &recording, pa_sink_input_info_cb_t each, void *userdata,
                     const std::function<bool()> &give_up)
{
    pa_threaded_mainloop_lock(recording.loop);
    pa_operation *asked = pa_context_get_sink_input_info_list(recording.context, each, userdata);
    while (asked && pa_operation_get_state(asked) == PA_OPERATION_RUNNING && !give_up()) {
        pa_threaded_mainloop_unlock(recording.loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pa_threaded_mainloop_lock(recording.loop);
    }
    if (asked)
        pa_operation_unref(asked);
    pa_threaded_mainloop_unlock(recording.loop);
}
