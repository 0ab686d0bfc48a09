// Device clock: the position is the frame being heard from the audio device, by the heard clock
// that the output's callback keeps. The callback publishes it through a sequence count, so that
// reading it never holds the callback up; while the output does not play, the silent clock
// stands in (sound_output_keeper.cpp makes that switch).
#include <thread>

#include "sound/sound_heard_clock.h"
#include "sound/sound_internal.h"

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

void sound_device_clock_restart(int rate)
{
    device_clock_written = heard_clock_start(rate);
    publish(device_clock_written);
}

void sound_device_clock_on_callback(int64_t now_ns, int64_t handed, int64_t buffer, int64_t queued)
{
    device_clock_written = heard_clock_on_callback(device_clock_written, now_ns, handed, buffer, queued);
    publish(device_clock_written);
}

int64_t sound_device_clock_frame(int64_t now_ns, int64_t stream_handed)
{
    return heard_stream_frame(read_published(), now_ns, stream_handed);
}

// The stream goes to the output when it plays, on the silent clock until the output answers.
static bool device_play(sound_stream *stream)
{
    sound_device_attach(stream);
    return true;
}

static void device_stop(sound_stream *) { sound_device_attach(nullptr); }

static sound_clock device_running(void)
{
    return sound_device_is_open() ? SOUND_CLOCK_DEVICE : SOUND_CLOCK_SILENT;
}

const sound_clock_ops sound_device_clock = {device_play, sound_device_position, device_stop, device_running};
