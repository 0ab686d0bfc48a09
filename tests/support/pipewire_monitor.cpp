// The null sink "show" recorded through PipeWire's own protocol, on a thread loop of its own.
#include "support/pipewire_monitor.h"

#include <pipewire/pipewire.h>

#include <cstdint>
#include <algorithm>
#include <mutex>

#include "sound/sound_output_pipewire.h"
#include "support/pulse.h"

struct pipewire_recorder {
    monitor_recording *recording;
    pw_thread_loop *loop = nullptr;
    pw_context *context = nullptr;
    pw_core *core = nullptr;
    pw_stream *stream = nullptr;
    spa_hook stream_hook = {};
    pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
    uint64_t cycles = 0, first_ticks = 0;  // the graph's clock at the first buffer, in frames
    std::mutex data;  // samples and times: the data thread appends, the test reads
};

// On the data thread, in the cycle that plays the buffer: its first frame was played at the
// cycle's time less the delay from the sink to this stream.
static void on_process(void *userdata)
{
    auto *recorder = (pipewire_recorder *)userdata;
    pw_buffer *buffer = pw_stream_dequeue_buffer(recorder->stream);
    if (!buffer)
        return;
    pw_time time = {};
    pw_stream_get_time_n(recorder->stream, &time, sizeof time);
    spa_data &data = buffer->buffer->datas[0];
    uint32_t offset = std::min(data.chunk->offset, data.maxsize);
    uint32_t bytes = std::min(data.chunk->size, data.maxsize - offset);
    const int16_t *samples = data.data ? (const int16_t *)((const uint8_t *)data.data + offset) : nullptr;
    {
        std::lock_guard<std::mutex> hold(recorder->data);
        monitor_recording &recording = *recorder->recording;
        // A cycle this stream missed (its thread held up) is a hole in the recording: silence,
        // so that each frame keeps the place the graph's clock gives it.
        if (recorder->cycles == 0)
            recorder->first_ticks = time.ticks;
        recorder->cycles++;
        int64_t first_frame = (int64_t)(time.ticks - recorder->first_ticks);
        if (first_frame > (int64_t)recording.samples.size() / 2)
            recording.samples.resize(2 * (size_t)first_frame, 0);
        first_frame = (int64_t)recording.samples.size() / 2;
        if (time.rate.denom != 0 && time.now != 0) {
            int64_t delay_ns = time.delay * 1000000000LL * time.rate.num / time.rate.denom;
            recording.times.emplace_back(first_frame, time.now - delay_ns);
        }
        if (samples)
            recording.samples.insert(recording.samples.end(), samples, samples + bytes / 2);
        else
            recording.samples.insert(recording.samples.end(), bytes / 2, 0);
    }
    pw_stream_queue_buffer(recorder->stream, buffer);
}

static void on_state_changed(void *userdata, pw_stream_state, pw_stream_state state, const char *)
{
    auto *recorder = (pipewire_recorder *)userdata;
    recorder->state = state;
    pw_thread_loop_signal(recorder->loop, false);
}

static const pw_stream_events stream_events = [] {
    pw_stream_events events = {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = on_state_changed;
    events.process = on_process;
    return events;
}();

// Under the loop's lock: a capture of the sink "show" itself, 16-bit stereo at 44100 Hz, with no
// period of its own asked for (that would change the graph's, which is what is measured).
static bool connect_capture(pipewire_recorder *recorder)
{
    pw_properties *properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_STREAM_CAPTURE_SINK, "true", PW_KEY_TARGET_OBJECT, "show",
                                                  nullptr);
    recorder->stream = pw_stream_new(recorder->core, "monitor", properties);
    if (!recorder->stream)
        return false;
    pw_stream_add_listener(recorder->stream, &recorder->stream_hook, &stream_events, recorder);
    if (!sound_pipewire_connect(recorder->stream, false, 44100))
        return false;
    // Linked by the session manager: a minute is the bound on a loaded machine.
    timespec deadline;
    pw_thread_loop_get_time(recorder->loop, &deadline, 60 * SPA_NSEC_PER_SEC);
    while (recorder->state != PW_STREAM_STATE_STREAMING && recorder->state != PW_STREAM_STATE_ERROR)
        if (pw_thread_loop_timed_wait_full(recorder->loop, &deadline) != 0)
            break;
    return recorder->state == PW_STREAM_STATE_STREAMING;
}

pipewire_recorder *pipewire_recorder_start(monitor_recording *recording, std::string &error)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    auto *recorder = new pipewire_recorder;
    recorder->recording = recording;
    recorder->loop = pw_thread_loop_new("monitor", nullptr);
    recorder->context = pw_context_new(pw_thread_loop_get_loop(recorder->loop), nullptr, 0);
    bool recording_started = recorder->context && pw_thread_loop_start(recorder->loop) == 0;
    if (recording_started) {
        pw_thread_loop_lock(recorder->loop);
        recorder->core = pw_context_connect(recorder->context, nullptr, 0);
        recording_started = recorder->core && connect_capture(recorder);
        pw_thread_loop_unlock(recorder->loop);
    }
    if (!recording_started) {
        error = recorder->core ? "the monitor's stream was not linked to the sink \"show\" within a minute"
                               : "no PipeWire server answers";
        pipewire_recorder_stop(recorder);
        return nullptr;
    }
    return recorder;
}

void pipewire_recorder_lock(pipewire_recorder *recorder) { recorder->data.lock(); }
void pipewire_recorder_unlock(pipewire_recorder *recorder) { recorder->data.unlock(); }

void pipewire_recorder_stop(pipewire_recorder *recorder)
{
    if (!recorder->loop) {
        delete recorder;
        return;
    }
    pw_thread_loop_lock(recorder->loop);
    if (recorder->stream)
        pw_stream_destroy(recorder->stream);
    if (recorder->core)
        pw_core_disconnect(recorder->core);
    pw_thread_loop_unlock(recorder->loop);
    pw_thread_loop_stop(recorder->loop);
    if (recorder->context)
        pw_context_destroy(recorder->context);
    pw_thread_loop_destroy(recorder->loop);
    delete recorder;
}
