// PipeWire's output: a stream of the layer's own, kept on a PipeWire thread loop. Its process
// callback takes frames from the device clock's hand-out as SDL's callback does, and PipeWire
// tells it how long they wait before the sink plays them, which SDL cannot.
#include "sound/sound_output_pipewire.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sound/sound_clock_device.h"
#include "sound/sound_time.h"

// 23.2 ms at 44100 Hz, PipeWire's own default quantum, asked for as the graph's period. The
// process callback runs on PipeWire's real-time data thread, which a busy machine holds up far
// less than the others, so a period's buffer is enough (where SDL's output needs 93 ms). The heard
// clock does not depend on it: against the null sink's monitor the position is within a
// millisecond of the music heard at 512 frames and at 1024 (bench/sync_check.sh); a shorter period
// would only wake the whole graph more often.
constexpr int pipewire_period_frames = 1024;
constexpr int pipewire_frame_bytes = 4;  // 16-bit stereo

// Made by open, ended by close; both on one thread at a time (the keeper, or leaving).
static pw_thread_loop *pipewire_loop;
static pw_context *pipewire_context;
static pw_core *pipewire_core;
static pw_stream *pipewire_stream;
static spa_hook pipewire_core_hook, pipewire_stream_hook;
static int pipewire_rate;
// Frames at the mixing rate the graph takes a cycle: set before the stream runs, then by the
// data thread alone.
static int64_t pipewire_period;
static pw_stream_state pipewire_state;  // under the loop's lock
static std::atomic<bool> pipewire_lost;  // the server went away, or the stream failed
static std::atomic<bool> pipewire_held;  // by pipewire_lock: the callback hands out silence alone

static bool env_set(const char *name)
{
    const char *value = getenv(name);
    return value && *value;
}

// A PipeWire server's socket is in PIPEWIRE_RUNTIME_DIR, XDG_RUNTIME_DIR or USERPROFILE, unless
// PIPEWIRE_REMOTE gives its full path: without any of them there is no server to ask.
static bool pipewire_socket_can_be_there(void)
{
    const char *remote = getenv("PIPEWIRE_REMOTE");
    return (remote && remote[0] == '/') || env_set("PIPEWIRE_RUNTIME_DIR") || env_set("XDG_RUNTIME_DIR") ||
           env_set("USERPROFILE");
}

bool sound_pipewire_wanted(void)
{
    const char *driver = getenv("SDL_AUDIODRIVER");
    return (!driver || !*driver || !strcmp(driver, "pipewire")) && pipewire_socket_can_be_there();
}

// Frames at the mixing rate waiting ahead of the buffer being filled, at monotonic time now_ns:
// those queued in the stream and its converter, then the graph's delay to the sink (the sink's
// own buffer on a device), less the time since the cycle began at time.now. The cycle takes the
// buffer as soon as it is queued. Nothing when PipeWire has not measured yet.
static int64_t frames_ahead(const pw_time &time, int64_t now_ns)
{
    if (time.rate.denom == 0 || time.now == 0)
        return 0;
    int64_t delay_ns = time.delay * 1000000000LL * time.rate.num / time.rate.denom - (now_ns - time.now);
    return (int64_t)time.queued + (int64_t)time.buffered + delay_ns * pipewire_rate / 1000000000LL;
}

// Frames of a period that fit the buffer, none when it has no memory mapped.
static int64_t frames_room(pw_buffer *buffer)
{
    spa_data &data = buffer->buffer->datas[0];
    return data.data ? std::min<int64_t>(data.maxsize / pipewire_frame_bytes, pipewire_period) : 0;
}

// The buffer goes to the graph holding `frames` frames.
static void queue_frames(pw_buffer *buffer, int64_t frames)
{
    spa_chunk *chunk = buffer->buffer->datas[0].chunk;
    chunk->offset = 0;
    chunk->stride = pipewire_frame_bytes;
    chunk->size = (uint32_t)(frames * pipewire_frame_bytes);
    buffer->size = (uint64_t)frames;  // what pw_time.queued counts: frames
    pw_stream_queue_buffer(pipewire_stream, buffer);
}

// One buffer of a period filled from the hand-out, the heard clock published for its first frame.
// The period is what the graph asks for, where it says.
static void fill_buffer(pw_buffer *buffer)
{
    if (buffer->requested)
        pipewire_period = (int64_t)buffer->requested;
    int64_t frames = frames_room(buffer);
    if (frames > 0) {
        pw_time time = {};
        int64_t now_ns = sound_monotonic_ns();
        if (pw_stream_get_time_n(pipewire_stream, &time, sizeof time) < 0)
            time = {};
        sound_device_fill((int16_t *)buffer->buffer->datas[0].data, frames, now_ns, frames_ahead(time, now_ns));
    }
    queue_frames(buffer, frames);
}

// Silence, counted nowhere: the heard clock finds it among what PipeWire says is queued.
static void fill_silence(pw_buffer *buffer)
{
    int64_t frames = frames_room(buffer);
    if (frames > 0)
        memset(buffer->buffer->datas[0].data, 0, (size_t)(frames * pipewire_frame_bytes));
    queue_frames(buffer, frames);
}

// On PipeWire's data thread, in the graph's cycle, which takes the buffer as soon as it is
// queued: no lock is taken, as none is in SDL's callback.
static void on_process(void *)
{
    pw_buffer *buffer = pw_stream_dequeue_buffer(pipewire_stream);
    if (!buffer)
        return;
    if (pipewire_held.load(std::memory_order_acquire))
        fill_silence(buffer);
    else
        fill_buffer(buffer);
}

static void on_state_changed(void *, pw_stream_state, pw_stream_state state, const char *)
{
    pipewire_state = state;
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
        pipewire_lost = true;
    pw_thread_loop_signal(pipewire_loop, false);
}

// An error on the core itself is the connection: the server went away (or refused the client).
static void on_core_error(void *, uint32_t id, int, int, const char *)
{
    if (id != PW_ID_CORE)
        return;
    pipewire_lost = true;
    pw_thread_loop_signal(pipewire_loop, false);
}

static const pw_stream_events stream_events = [] {
    pw_stream_events events = {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = on_state_changed;
    events.process = on_process;
    return events;
}();

static const pw_core_events core_events = [] {
    pw_core_events events = {};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = on_core_error;
    return events;
}();

static void pipewire_close(void)
{
    if (!pipewire_loop)
        return;
    pw_thread_loop_lock(pipewire_loop);
    if (pipewire_stream)
        pw_stream_destroy(pipewire_stream);
    if (pipewire_core) {
        spa_hook_remove(&pipewire_core_hook);
        pw_core_disconnect(pipewire_core);
    }
    pw_thread_loop_unlock(pipewire_loop);
    pw_thread_loop_stop(pipewire_loop);
    if (pipewire_context)
        pw_context_destroy(pipewire_context);
    pw_thread_loop_destroy(pipewire_loop);
    pipewire_loop = nullptr;
    pipewire_context = nullptr;
    pipewire_core = nullptr;
    pipewire_stream = nullptr;
}

bool sound_pipewire_connect(pw_stream *stream, bool playback, int rate)
{
    spa_audio_info_raw format = {};
    format.format = SPA_AUDIO_FORMAT_S16;  // native order, as the hand-out writes it
    format.rate = (uint32_t)rate;
    format.channels = 2;
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    uint8_t pod[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod, sizeof pod);
    const spa_pod *params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    auto flags = (pw_stream_flags)(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    return pw_stream_connect(stream, playback ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, PW_ID_ANY, flags, params,
                             1) >= 0;
}

// Under the loop's lock: the stream asks for 16-bit stereo at the mixing rate (PipeWire converts
// to the graph's rate) and the period, and is linked to the default sink, playing silence.
static bool connect_stream(int mix_rate)
{
    pw_properties *properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                                  PW_KEY_MEDIA_ROLE, "Music", nullptr);
    pw_properties_setf(properties, PW_KEY_NODE_LATENCY, "%d/%d", pipewire_period_frames, mix_rate);
    pipewire_stream = pw_stream_new(pipewire_core, "music", properties);
    if (!pipewire_stream)
        return false;
    pw_stream_add_listener(pipewire_stream, &pipewire_stream_hook, &stream_events, nullptr);
    if (!sound_pipewire_connect(pipewire_stream, true, mix_rate))
        return false;
    // Streaming once the session manager has linked it to a sink, as long as that takes: until
    // then the show plays on the silent clock rather than on a clock that stands at 0.
    while (!pipewire_lost && pipewire_state != PW_STREAM_STATE_STREAMING)
        pw_thread_loop_wait(pipewire_loop);
    return !pipewire_lost;
}

// False at once when no PipeWire server answers on its socket.
static bool pipewire_open(int mix_rate)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    pipewire_rate = mix_rate;
    pipewire_period = pipewire_period_frames;
    pipewire_lost = false;
    pipewire_held = false;
    pipewire_state = PW_STREAM_STATE_UNCONNECTED;
    pipewire_loop = pw_thread_loop_new("sound output", nullptr);
    if (!pipewire_loop)
        return false;
    pipewire_context = pw_context_new(pw_thread_loop_get_loop(pipewire_loop), nullptr, 0);
    bool opened = pipewire_context && pw_thread_loop_start(pipewire_loop) == 0;
    if (opened) {
        pw_thread_loop_lock(pipewire_loop);
        pipewire_core = pw_context_connect(pipewire_context, nullptr, 0);
        if (pipewire_core)
            pw_core_add_listener(pipewire_core, &pipewire_core_hook, &core_events, nullptr);
        opened = pipewire_core && connect_stream(mix_rate);
        pw_thread_loop_unlock(pipewire_loop);
    }
    if (!opened)
        pipewire_close();
    return opened;
}

static int run_nothing(spa_loop *, bool, uint32_t, const void *, size_t, void *) { return 0; }

// Keeps the callback out: from the next cycle on it hands out silence alone, and a callback under
// way has ended once the data thread has run something after it.
static void pipewire_lock(void)
{
    pipewire_held.store(true, std::memory_order_release);
    pw_data_loop_invoke(pw_context_get_data_loop(pipewire_context), run_nothing, 0, nullptr, 0, true, nullptr);
}

static void pipewire_unlock(void) { pipewire_held.store(false, std::memory_order_release); }

static void pipewire_play(bool on)
{
    pw_thread_loop_lock(pipewire_loop);
    pw_stream_set_active(pipewire_stream, on);
    pw_thread_loop_unlock(pipewire_loop);
}

static bool pipewire_gone(void) { return pipewire_lost.load(); }

const sound_output_ops sound_output_pipewire = {"PipeWire", pipewire_open, pipewire_close, pipewire_lock,
                                                pipewire_unlock, pipewire_play, pipewire_gone};
