// Device clock: the position is the frame being heard from the audio device, by the heard clock
// that the output's callback keeps. The callback publishes it through a sequence count, so that
// reading it never holds the callback up. The stream it plays is handed to the silent clock while
// the output does not play (the keeper tells when it comes and goes), and taken back from where
// the silent clock has got to.
#include "sound/sound_clock_device.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "sound/sound_clock_silent.h"
#include "sound/sound_clocks.h"
#include "sound/sound_heard_clock.h"
#include "sound/sound_stream.h"
#include "sound/sound_time.h"

// The heard clock as last published: device_clock_sequence is odd while a writer is changing the
// fields, and goes up by two with each change. One writer at a time: the callback, or a thread
// holding the output's own lock, which keeps the callback out. Every field is an atomic of its own so
// that a reader crossing a change reads stale or torn values, never undefined ones, and throws
// them away.
// Until the first change it holds heard_clock_start(44100).
static std::atomic<uint64_t> device_clock_sequence;
static std::atomic<int64_t> device_clock_rate{44100}, device_clock_anchor_ns{-1}, device_clock_anchor_frame,
    device_clock_estimate_frame, device_clock_ceiling_frame;
static std::atomic<bool> device_clock_late;
static heard_clock device_clock_written = heard_clock_start(44100);  // the writers' own copy

// The odd count first, then the fields, each a release store so that a reader who sees a new
// field value also sees the odd count; the even count last, a release store after the fields.
static void publish(const heard_clock &clock)
{
    uint64_t sequence = device_clock_sequence.load(std::memory_order_relaxed);
    device_clock_sequence.store(sequence + 1, std::memory_order_relaxed);
    device_clock_rate.store(clock.rate, std::memory_order_release);
    device_clock_anchor_ns.store(clock.anchor_ns, std::memory_order_release);
    device_clock_anchor_frame.store(clock.anchor_frame, std::memory_order_release);
    device_clock_estimate_frame.store(clock.estimate_frame, std::memory_order_release);
    device_clock_ceiling_frame.store(clock.ceiling_frame, std::memory_order_release);
    device_clock_late.store(clock.late, std::memory_order_release);
    device_clock_sequence.store(sequence + 2, std::memory_order_release);
}

// An even count before (acquire: the fields of that change are visible) and the same count after
// the fields (acquire loads, so the second count is read after them) means no change overlapped:
// a field written by a later change would have made the odd count visible to the second read.
// A reader crossing a change tries again; the writer never waits for it.
static heard_clock read_published(void)
{
    for (;;) {
        uint64_t before = device_clock_sequence.load(std::memory_order_acquire);
        heard_clock clock;
        clock.rate = (int)device_clock_rate.load(std::memory_order_acquire);
        clock.anchor_ns = device_clock_anchor_ns.load(std::memory_order_acquire);
        clock.anchor_frame = device_clock_anchor_frame.load(std::memory_order_acquire);
        clock.estimate_frame = device_clock_estimate_frame.load(std::memory_order_acquire);
        clock.ceiling_frame = device_clock_ceiling_frame.load(std::memory_order_acquire);
        clock.late = device_clock_late.load(std::memory_order_acquire);
        uint64_t after = device_clock_sequence.load(std::memory_order_relaxed);
        if (before == after && before % 2 == 0)
            return clock;
        std::this_thread::yield();
    }
}

static void restart_heard_clock(int rate)
{
    device_clock_written = heard_clock_start(rate);
    publish(device_clock_written);
}

// The stream's place: under device_lock, which the show's thread and the keeper take, never the
// callback. The callback reads device_stream, which changes only under the output's own lock too.
static std::mutex device_lock;
static const sound_output_ops *output;  // open, or null
static std::atomic<bool> output_open;   // output is not null; read without the lock
static sound_stream *playing_stream;    // on the output, or on the silent clock
static sound_stream *device_stream;     // on the output
static int64_t device_base_frame;       // the stream's frame when it went to the output
static int64_t device_frames_handed;    // music and silence handed out since play; callback only
static std::atomic<int64_t> last_fill_ns;

// Called by the output's callback, which alone writes the clock while the output plays: the
// clock is published before the decoding, since a reader meanwhile would run the last callback's
// clock on past `now_ns`, ahead of where this callback's smoothing puts it, and the position step
// back.
void sound_device_fill(int16_t *out, int64_t frames, int64_t now_ns, int64_t queued)
{
    last_fill_ns.store(now_ns);
    device_clock_written =
        heard_clock_on_callback(device_clock_written, now_ns, device_frames_handed, frames, queued);
    publish(device_clock_written);
    if (device_stream)
        sound_stream_read(device_stream, out, frames);
    else
        memset(out, 0, (size_t)frames * 4);
    device_frames_handed += frames;
}

int64_t sound_device_last_fill_ns(void) { return last_fill_ns.load(); }

// The stream's frame heard now: the frame it went to the output at, and the heard clock since.
static int64_t device_frame(sound_stream *stream)
{
    int64_t handed = stream->frames_played.load() - device_base_frame;
    int64_t now_ns = sound_monotonic_ns();  // before the clock is read
    return device_base_frame + heard_stream_frame(read_published(), now_ns, handed);
}

// Under device_lock. The stream goes on from `from_frame`, where the silent clock has got to.
static void put_on_device(sound_stream *stream, int64_t from_frame)
{
    sound_stream_skip_to(stream, from_frame);
    output->lock();
    device_base_frame = stream->frames_played.load();
    device_stream = stream;
    device_frames_handed = 0;
    restart_heard_clock(sound_rate);  // the callback is kept out: one writer
    output->unlock();
    output->play(true);
}

static void take_off_device(void)
{
    output->lock();
    device_stream = nullptr;
    output->unlock();
    output->play(false);
}

void sound_device_output_opened(const sound_output_ops *opened)
{
    std::lock_guard<std::mutex> hold(device_lock);
    output = opened;
    output_open = true;
    if (playing_stream)
        put_on_device(playing_stream, sound_silent_frame(playing_stream));
}

// The server went away (or SDL was shut down behind the layer's back), or the output is let go of.
void sound_device_output_closing(void)
{
    std::lock_guard<std::mutex> hold(device_lock);
    if (playing_stream && device_stream) {
        int64_t heard = device_frame(playing_stream);
        take_off_device();
        sound_silent_begin(playing_stream, heard);
    }
    device_stream = nullptr;
    output = nullptr;
    output_open = false;
}

bool sound_device_playing(void)
{
    std::lock_guard<std::mutex> hold(device_lock);
    return playing_stream != nullptr;
}

// Where the stream plays: on the output when it is open, else on the silent clock until it is.
static void attach(sound_stream *stream)
{
    std::lock_guard<std::mutex> hold(device_lock);
    if (device_stream)
        take_off_device();
    playing_stream = stream;
    if (!stream)
        return;
    if (output)
        put_on_device(stream, 0);
    else
        sound_silent_begin(stream, 0);
}

static bool device_play(sound_stream *stream)
{
    attach(stream);
    return true;
}

static void device_stop(sound_stream *) { attach(nullptr); }

// Frames heard, never past those the stream has handed out: 0 before play, and it holds at the
// length at the end. A stream that the output does not play counts the frames it has handed out.
static int32_t device_position(sound_stream *stream)
{
    std::lock_guard<std::mutex> hold(device_lock);
    if (stream == playing_stream && stream && stream != device_stream)
        return sound_silent_position(stream);
    if (!output || stream != device_stream)
        return sound_frames_to_ms(stream->frames_played.load());
    return sound_frames_to_ms(device_frame(stream));
}

static sound_clock device_running(void) { return output_open.load() ? SOUND_CLOCK_DEVICE : SOUND_CLOCK_SILENT; }

const sound_clock_ops sound_device_clock = {device_play, device_position, device_stop, device_running};
