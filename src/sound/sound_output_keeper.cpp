// Output keeper: chooses the audio output, opens, watches and reopens it on a thread of the
// layer's own, never the show's, and lets go of it at the end. The output is the first of the
// platform's table that the environment wants and that opens (see choose_and_open). A sound
// server can take any time to answer, or stop answering: the keeper tells the device clock
// (sound_clock_device.cpp) when the output came and when it went, and meanwhile the silent clock
// stands in from where the music had got to.
#include "sound/sound_output_keeper.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sound/sound.h"
#include "sound/sound_clock_device.h"
#include "sound/sound_output.h"
#include "sound/sound_time.h"

// The keeper's thread and what it waits on, held for the life of the process: a program that
// ends without sound_release_output destroys no thread still running (std::terminate), nor a
// lock or a condition the thread still uses; it then meets SDL's own shutdown, which waits for
// an output that does not answer.
struct keeper_hold {
    std::mutex lock;  // over the output's state below, shared by the show's thread and the keeper
    std::condition_variable wake;
    std::thread thread;
};
static keeper_hold &keeper = *new keeper_hold;

static int output_rate;
static const sound_output_ops *output;  // the one open, or the one last open
static std::atomic<bool> device_open;  // the output is open
static bool open_wanted, ever_opened, keeper_quits;
static int open_asked;  // times sound_init asked for the output: an attempt knows its own
// A release could not let go: of a keeper inside an open, or of an output that did not close.
static bool keeper_left_behind, output_held;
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
// that the environment asks for now (another SDL_AUDIODRIVER, a PipeWire server's folder set) is
// tried again when sound_init asks again.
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

// Under the lock: the server went away (or SDL was shut down behind the layer's back).
static void lose_output(void)
{
    sound_device_output_closing();
    output->close();
    device_open = false;
}

// An attempt under way as sound_init asks again chose under the environment as it was: unless
// its output is still the one wanted, its answer does not stand, and the choice is made again.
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
        sound_device_output_opened(opened);
    } else if (asked_again) {
        retry_at_ns = 0;
    } else if (!ever_opened && took < answer_wait_ns) {
        open_wanted = false;  // nothing there to wait for: silent for good
    } else {
        retry_at_ns = sound_monotonic_ns() + retry_ns;
    }
}

// An output that goes while nothing plays on it is found gone when a stream plays again.
static void keep_output(void)
{
    std::unique_lock<std::mutex> hold(keeper.lock);
    while (!keeper_quits) {
        if (open_wanted && sound_monotonic_ns() >= retry_at_ns) {
            try_to_open(hold);
            continue;
        }
        keeper.wake.wait_for(hold, std::chrono::nanoseconds(watch_ns));
        if (device_open && sound_device_playing() && output->gone()) {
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
    return sound_monotonic_ns() - sound_device_last_fill_ns() < callback_gap_ns;
}

// The keeper stopped, then the output closed on a thread, for as long as an answering output
// takes to close. Nothing is joined that waits for the server: a keeper inside an open, or a
// close that does not end, is let go of, and the output stays as it is for good.
bool sound_release_output(void)
{
    static std::atomic<bool> closed;
    {
        std::lock_guard<std::mutex> hold(keeper.lock);
        if (keeper_left_behind || output_held)
            return false;  // an earlier release could not let go
        keeper_quits = true;
        keeper.wake.notify_all();
        keeper_left_behind = keeper_opening.load();
    }
    if (keeper_left_behind) {
        keeper.thread.detach();
        return false;
    }
    if (keeper.thread.joinable())
        keeper.thread.join();
    if (!device_open)
        return true;
    if (!output_answers()) {
        output_held = true;
        return false;
    }
    sound_device_output_closing();
    closed.store(false);
    std::thread closer([] {
        output->close();
        closed.store(true);
    });
    int64_t deadline = sound_monotonic_ns() + close_wait_ns;
    while (!closed.load() && sound_monotonic_ns() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!closed.load()) {
        closer.detach();
        output_held = true;
        return false;
    }
    closer.join();
    device_open = false;
    return true;
}

// Never waits for the output: the keeper opens it, and until it answers the stream plays on the
// silent clock. Asked again, it chooses again: an output that has gone (SDL_Quit closes SDL's
// behind the layer's back) or that the environment no longer asks for is closed, and the choice
// made afresh. After sound_release_output none opens again.
bool sound_output_open(int mix_rate)
{
    std::unique_lock<std::mutex> hold(keeper.lock);
    if (device_open && !keeper_quits && (output->gone() || !output_still_wanted(output)))
        lose_output();
    if (device_open)
        return true;
    output_rate = mix_rate;
    if (!keeper_quits && !keeper.thread.joinable())
        keeper.thread = std::thread(keep_output);
    open_wanted = true;
    open_asked++;
    retry_at_ns = 0;
    keeper.wake.notify_all();
    return false;
}

const char *sound_output_name(void)
{
    std::lock_guard<std::mutex> hold(keeper.lock);
    return device_open ? output->name : "";
}
