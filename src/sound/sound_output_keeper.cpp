// Output keeper: chooses the audio output, opens, watches and reopens it on a thread of the
// layer's own, never the show's, and lets go of it at the end; the output pulls the stream
// through sound_device_fill, which keeps the device clock (sound_clock_device.cpp). The output
// is the first of the platform's table that the environment wants and that opens (see
// choose_and_open). A sound server can take any time to answer, or stop answering: while the
// output does not play, the silent clock stands in from where the music had got to.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sound/sound_internal.h"

static sound_stream *device_stream;  // read by the callback; set under the output's own lock
static int64_t device_frames_handed;  // music and silence handed out since play; callback only
static std::atomic<int64_t> last_fill_ns;  // monotonic: when the output's callback last ran

// The output's state, shared by the show's thread and the keeper: under output_lock.
static std::mutex output_lock;
static std::condition_variable keeper_wake;
static std::thread keeper;
static int output_rate;
static const sound_output_ops *output;  // the one open, or the one last open
static std::atomic<bool> device_open;  // the output is open; read without the lock by the clock
static sound_stream *output_stream;  // playing, on the device or on the silent clock
static int64_t device_base_frame;    // the stream's frame when it went to the device
static bool open_wanted, ever_opened, keeper_quits;
static int open_asked;               // times the output was asked for: an attempt knows its own
static int64_t retry_at_ns;
static std::atomic<bool> keeper_opening;  // inside an output's open, which can take any time

// A first attempt that fails within this found nothing there to wait for: a server that
// answers at all answers well within it (tens of ms; a second on a loaded machine under the
// sanitizers), one that is stopped never does.
constexpr int64_t answer_wait_ns = 1000000000;
constexpr int64_t retry_ns = 1000000000;     // between attempts to reach a server that went away
constexpr int64_t watch_ns = 100000000;      // between looks at whether the output still plays
// An output that does not close within this (an answering one takes about a buffer's time,
// 93 ms) is not waited for, so that leaving stays within 0.3 s. (On a loaded machine
// PulseAudio's often takes longer; the process then ends without it, as when the server does
// not answer.)
constexpr int64_t close_wait_ns = 100000000;
constexpr int64_t callback_gap_ns = 250000000;  // see output_answers

// Called by the output's callback, which alone writes the clock while the output is open: the
// clock is published before the decoding, since a reader meanwhile would run the last callback's
// clock on past `now_ns`, ahead of where this callback's smoothing puts it, and the position step
// back.
void sound_device_fill(int16_t *out, int64_t frames, int64_t now_ns, int64_t queued)
{
    last_fill_ns.store(now_ns);
    sound_device_clock_on_callback(now_ns, device_frames_handed, frames, queued);
    if (device_stream)
        sound_stream_read(device_stream, out, frames);
    else
        memset(out, 0, (size_t)frames * 4);
    device_frames_handed += frames;
}

// The first output of the platform's table that the environment wants and that opens. Runs on
// the keeper, without the lock.
static const sound_output_ops *choose_and_open(int mix_rate)
{
    for (int i = 0; i < sound_output_count; i++)
        if (sound_outputs[i].wanted() && sound_outputs[i].output->open(mix_rate))
            return sound_outputs[i].output;
    return nullptr;
}

// An output stands in for those before it in the table only while none of them is wanted: one
// that the environment asks for is tried again. (An output may also have opened under the
// environment as it was while a test's servers changed: on the new server, through another driver.)
static bool output_still_wanted(const sound_output_ops *opened)
{
    for (int i = 0; i < sound_output_count; i++) {
        if (sound_outputs[i].output == opened)
            return sound_outputs[i].wanted();
        if (sound_outputs[i].wanted())
            return false;
    }
    return false;
}

// The stream's frame heard now: the frame it went to the device at, and the heard clock since.
static int64_t device_frame(sound_stream *stream)
{
    int64_t handed = stream->frames_played.load() - device_base_frame;
    return device_base_frame + sound_device_clock_frame(sound_monotonic_ns(), handed);
}

// Under output_lock. The stream goes on from where the silent clock has got to.
static void put_on_device(sound_stream *stream, int64_t from_frame)
{
    sound_stream_skip_to(stream, from_frame);
    output->lock();
    device_base_frame = stream->frames_played.load();
    device_stream = stream;
    device_frames_handed = 0;
    sound_device_clock_restart(sound_rate);  // the callback is kept out: one writer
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

// Under output_lock: the server went away (or SDL was shut down behind the layer's back).
static void lose_output(void)
{
    if (output_stream && device_stream) {
        int64_t heard = device_frame(output_stream);
        take_off_device();
        sound_silent_begin(output_stream, heard);
    }
    device_stream = nullptr;
    output->close();
    device_open = false;
}

// An output asked for again while an attempt was under way may be wanted under another
// environment (a test's servers change between its cases): the attempt's answer does not stand.
static void try_to_open(std::unique_lock<std::mutex> &hold)
{
    int asked = open_asked;
    keeper_opening.store(true);
    hold.unlock();
    int64_t began = sound_monotonic_ns();
    const sound_output_ops *opened = choose_and_open(output_rate);
    int64_t took = sound_monotonic_ns() - began;
    hold.lock();
    keeper_opening.store(false);
    bool asked_again = asked != open_asked;
    if (opened && asked_again && !output_still_wanted(opened)) {
        opened->close();
        opened = nullptr;
    }
    if (opened) {
        output = opened;
        device_open = ever_opened = true;
        open_wanted = false;
        if (output_stream)
            put_on_device(output_stream, sound_silent_frame(output_stream));
    } else if (asked_again) {
        retry_at_ns = 0;
    } else if (!ever_opened && took < answer_wait_ns) {
        open_wanted = false;  // nothing there to wait for: silent for good
    } else {
        retry_at_ns = sound_monotonic_ns() + retry_ns;
    }
}

static void keep_output(void)
{
    std::unique_lock<std::mutex> hold(output_lock);
    while (!keeper_quits) {
        if (open_wanted && sound_monotonic_ns() >= retry_at_ns) {
            try_to_open(hold);
            continue;
        }
        keeper_wake.wait_for(hold, std::chrono::nanoseconds(watch_ns));
        if (device_open && output_stream && output->gone()) {
            lose_output();
            open_wanted = true;
            retry_at_ns = sound_monotonic_ns();
        }
    }
}

// Whether the output's callback has run lately: one that has not for this long (2.7 of SDL's
// buffers, 5 of PipeWire's largest) waits for a server that does not answer.
static bool output_answers(void)
{
    return sound_monotonic_ns() - last_fill_ns.load() < callback_gap_ns;
}

// The keeper stopped, then the output closed on a thread, for as long as an answering output
// takes to close. Nothing is joined that waits for the server: a keeper inside an open, or a
// close that does not end, is let go of.
bool sound_release_output(void)
{
    static std::atomic<bool> closed;
    bool opening;
    {
        std::lock_guard<std::mutex> hold(output_lock);
        keeper_quits = true;
        keeper_wake.notify_all();
        opening = keeper_opening.load();
    }
    if (!keeper.joinable())
        return !opening;
    if (opening) {
        keeper.detach();
        return false;
    }
    keeper.join();
    if (!device_open)
        return true;
    if (!output_answers())
        return false;
    std::thread closer([] {
        output->close();
        closed.store(true);
    });
    int64_t deadline = sound_monotonic_ns() + close_wait_ns;
    while (!closed.load() && sound_monotonic_ns() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!closed.load()) {
        closer.detach();
        return false;
    }
    closer.join();
    device_open = false;
    return true;
}

// For a program that ends without releasing the output itself: the keeper's thread must not
// outlive it. Runs before SDL's own shutdown, which was registered before the layer started. An
// output that did not let go would hold that shutdown for good (it waits for the output's
// thread, or closes it a second time beside the closer): the program then ends here, with its
// own status.
static void release_at_exit(int status)
{
    if (sound_release_output())
        return;
    fflush(nullptr);
    _Exit(status);
}

// Never waits for the output: the keeper opens it, and until it answers the stream plays on the
// silent clock. An output that has gone (SDL_Quit closes SDL's behind the layer's back), or that
// the environment no longer asks for, is opened again, and chosen again.
bool sound_device_open(int mix_rate)
{
    std::unique_lock<std::mutex> hold(output_lock);
    if (device_open && (output->gone() || !output_still_wanted(output)))
        lose_output();
    if (device_open)
        return true;
    output_rate = mix_rate;
    if (!keeper.joinable()) {
        keeper = std::thread(keep_output);
        sound_on_exit(release_at_exit);
    }
    open_wanted = true;
    open_asked++;
    retry_at_ns = 0;
    keeper_wake.notify_all();
    return false;
}

bool sound_device_is_open(void) { return device_open.load(); }

const char *sound_output_name(void)
{
    std::lock_guard<std::mutex> hold(output_lock);
    return device_open ? output->name : "";
}

// Where the stream plays: on the device when it is open, else on the silent clock until it is.
void sound_device_attach(sound_stream *stream)
{
    std::lock_guard<std::mutex> hold(output_lock);
    if (device_stream)
        take_off_device();
    output_stream = stream;
    if (!stream)
        return;
    if (device_open)
        put_on_device(stream, 0);
    else
        sound_silent_begin(stream, 0);
}

// Frames heard, never past those the stream has handed out: 0 before play, and it holds at the
// length at the end. A stream that the output does not play counts the frames it has handed out.
int32_t sound_device_position(sound_stream *stream)
{
    std::lock_guard<std::mutex> hold(output_lock);
    if (stream == output_stream && stream && stream != device_stream)
        return sound_silent_position(stream);
    if (!device_open || stream != device_stream)
        return sound_frames_to_ms(stream->frames_played.load());
    return sound_frames_to_ms(device_frame(stream));
}
