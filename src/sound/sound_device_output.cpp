// Device output: SDL's audio output pulls the stream from its callback, which keeps the device
// clock (sound_device_clock.cpp). A sound server can take any time to answer, or stop answering:
// the output is opened, watched and reopened by a thread of the layer's own, never by the show's
// thread, and while the output does not play, the silent clock stands in from where the music
// had got to.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sound/sound_internal.h"

static sound_stream *device_stream;  // read by the callback; set under SDL's audio lock
static int64_t device_queued_frames;  // at the mixing rate: ahead of a fresh buffer, on the way out
static int64_t device_frames_handed;  // music and silence handed out since play; callback only

// The output's state, shared by the show's thread and the keeper: under output_lock.
static std::mutex output_lock;
static std::condition_variable keeper_wake, keeper_answered;
static std::thread keeper;
static int output_rate;
static std::atomic<bool> device_open;  // SDL's output is open; read without the lock by the clock
static sound_stream *output_stream;  // playing, on the device or on the silent clock
static int64_t device_base_frame;    // the stream's frame when it went to the device
static bool open_wanted, ever_opened, keeper_quits;
static int open_attempts;            // finished attempts to open the output
static int64_t retry_at_ns;
static std::atomic<bool> keeper_opening;  // inside SDL's open, which can take any time

// 93 ms at 44100 Hz: the output rides out the thread being held up for most of that without
// running dry (with half of it, a busy machine's pauses were heard as gaps); the heard clock
// takes the latency it adds back out.
constexpr int device_buffer_frames = 4096;
// How long the start waits for the output before playing on the silent clock: a server that
// answers at all answers well within it (tens of ms; a second on a loaded machine under the
// sanitizers), one that is stopped never does.
constexpr int64_t open_wait_ns = 1000000000;
constexpr int64_t retry_ns = 1000000000;     // between attempts to reach a server that went away
constexpr int64_t watch_ns = 100000000;      // between looks at whether the output still plays
// An output that does not close within this (an answering one takes a buffer's time, 93 ms)
// waits for a server that does not answer: leaving does not wait for it.
constexpr int64_t close_wait_ns = 400000000;

static int64_t monotonic_ns(void)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

static void device_callback(void *, Uint8 *out, int bytes)
{
    int64_t now = monotonic_ns();  // when the output asked, before the decoding takes its time
    int64_t frames = bytes / 4;    // 16-bit stereo
    // Published before the decoding: a reader meanwhile would run the last callback's clock on
    // past `now`, ahead of where this callback's smoothing puts it, and the position step back.
    sound_device_clock_on_callback(now, device_frames_handed, frames, device_queued_frames);
    if (device_stream)
        sound_stream_read(device_stream, (int16_t *)out, frames);
    else
        SDL_memset(out, 0, (size_t)bytes);
    device_frames_handed += frames;
}

// What waits ahead of a fresh buffer, as far as SDL lets it be known: the disk and dummy outputs
// write each buffer away at once; the others ask for the next buffer while the last one is still
// on its way out. PulseAudio, as SDL sets up its stream, holds one buffer in all (measured with
// bench/sync_check.sh), the double buffering that ALSA and most outputs use too. SDL's PipeWire
// output is asked for a buffer once a graph period before it plays, and the period is at most
// PipeWire's default maximum quantum, 2048 frames (measured likewise). What PipeWire queues beyond
// that is not told: its PulseAudio protocol reports 0 for a stream's buffer and sink latency.
static int64_t queued_ahead(const SDL_AudioSpec &opened, int mix_rate)
{
    char name[32] = "";
    SDL_AudioDriverName(name, (int)sizeof name);
    if (!strcmp(name, "disk") || !strcmp(name, "dummy"))
        return 0;
    int64_t frames = opened.samples;
    if (!strcmp(name, "pipewire"))
        frames = std::min<int64_t>(frames, 2048);
    return frames * mix_rate / opened.freq;
}

// Runs on the keeper, without the lock: SDL's open waits as long as the server does.
static bool open_output(int mix_rate)
{
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)
        return false;
    SDL_AudioSpec wanted = {};
    wanted.freq = mix_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = device_buffer_frames;
    wanted.callback = device_callback;
    SDL_AudioSpec opened = {};
    if (SDL_OpenAudio(&wanted, &opened) < 0)
        return false;
    if (opened.freq != wanted.freq || opened.format != wanted.format || opened.channels != wanted.channels) {
        // The output takes another format: reopen and let SDL convert, keeping what it opened.
        SDL_CloseAudio();
        SDL_AudioSpec converted = wanted;
        if (SDL_OpenAudio(&converted, nullptr) < 0)
            return false;
    }
    if (opened.freq <= 0)
        opened.freq = mix_rate;
    device_queued_frames = queued_ahead(opened, mix_rate);
    return true;
}

// The stream's frame heard now: the frame it went to the device at, and the heard clock since.
static int64_t device_frame(sound_stream *stream)
{
    int64_t handed = stream->frames_played.load() - device_base_frame;
    return device_base_frame + sound_device_clock_frame(monotonic_ns(), handed);
}

// Under output_lock. The stream goes on from where the silent clock has got to.
static void put_on_device(sound_stream *stream, int64_t from_frame)
{
    sound_stream_skip_to(stream, from_frame);
    SDL_LockAudio();
    device_base_frame = stream->frames_played.load();
    device_stream = stream;
    device_frames_handed = 0;
    sound_device_clock_restart(sound_rate);  // the callback is kept out: one writer
    SDL_UnlockAudio();
    SDL_PauseAudio(0);
}

static void take_off_device(void)
{
    SDL_LockAudio();
    device_stream = nullptr;
    SDL_UnlockAudio();
    SDL_PauseAudio(1);
}

// SDL 1.2 goes on saying an output plays after its server has gone; SDL 2 below it knows.
static bool output_lost(void)
{
    static int (*status)(void) = [] {
        void *sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        return sdl2 ? (int (*)(void))dlsym(sdl2, "SDL_GetAudioStatus") : nullptr;
    }();
    return status && status() == SDL_AUDIO_STOPPED;
}

// Under output_lock: the server went away (or SDL was shut down behind the layer's back).
static void lose_output(void)
{
    bool still_initialised = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    if (output_stream && device_stream) {
        int64_t heard = device_frame(output_stream);
        if (still_initialised)
            take_off_device();
        sound_silent_begin(output_stream, heard);
    }
    device_stream = nullptr;
    if (still_initialised)
        SDL_CloseAudio();
    device_open = false;
}

static void try_to_open(std::unique_lock<std::mutex> &hold)
{
    keeper_opening.store(true);
    hold.unlock();
    int64_t began = monotonic_ns();
    bool opened = open_output(output_rate);
    int64_t took = monotonic_ns() - began;
    hold.lock();
    keeper_opening.store(false);
    open_attempts++;
    keeper_answered.notify_all();
    if (opened) {
        device_open = ever_opened = true;
        open_wanted = false;
        if (output_stream)
            put_on_device(output_stream, sound_silent_frame(output_stream));
    } else if (!ever_opened && took < open_wait_ns) {
        open_wanted = false;  // nothing there to wait for: silent for good
    } else {
        retry_at_ns = monotonic_ns() + retry_ns;
    }
}

static void keep_output(void)
{
    std::unique_lock<std::mutex> hold(output_lock);
    while (!keeper_quits) {
        if (open_wanted && monotonic_ns() >= retry_at_ns) {
            try_to_open(hold);
            continue;
        }
        keeper_wake.wait_for(hold, std::chrono::nanoseconds(watch_ns));
        if (device_open && output_stream && (!SDL_WasInit(SDL_INIT_AUDIO) || output_lost())) {
            lose_output();
            open_wanted = true;
            retry_at_ns = monotonic_ns();
        }
    }
}

// Leaving: the display is given back and the process ends without waiting for an output that
// does not answer (SDL would wait for its thread, which waits for the server, for good).
static void leave_now(int status)
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fflush(nullptr);
    _exit(status);
}

// Runs before SDL's own shutdown, which was registered before the layer started. The output
// is closed first, on a thread, for as long as an answering output takes to close.
static void leave_output(int status, void *)
{
    static std::atomic<bool> closed;
    bool opening;
    {
        std::lock_guard<std::mutex> hold(output_lock);
        keeper_quits = true;
        keeper_wake.notify_all();
        opening = keeper_opening.load();
    }
    if (opening)
        leave_now(status);
    keeper.join();
    if (!device_open || !SDL_WasInit(SDL_INIT_AUDIO))
        return;
    std::thread closer([] {
        SDL_CloseAudio();
        closed.store(true);
    });
    int64_t deadline = monotonic_ns() + close_wait_ns;
    while (!closed.load() && monotonic_ns() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!closed.load()) {
        closer.detach();
        leave_now(status);
    }
    closer.join();
    device_open = false;
}

// Waits up to open_wait_ns for the keeper's first answer; a keeper that has given up has found
// nothing there to wait for.
sound_device_state sound_device_open(int mix_rate)
{
    std::unique_lock<std::mutex> hold(output_lock);
    // SDL_Quit closes the output behind the layer's back: open it again then.
    if (device_open && !SDL_WasInit(SDL_INIT_AUDIO))
        lose_output();
    if (device_open)
        return SOUND_DEVICE_PLAYING;
    output_rate = mix_rate;
    if (!keeper.joinable()) {
        keeper = std::thread(keep_output);
        on_exit(leave_output, nullptr);
    }
    int attempts = open_attempts;
    open_wanted = true;
    retry_at_ns = 0;
    keeper_wake.notify_all();
    keeper_answered.wait_for(hold, std::chrono::nanoseconds(open_wait_ns), [&] { return open_attempts > attempts; });
    if (device_open)
        return SOUND_DEVICE_PLAYING;
    return open_wanted ? SOUND_DEVICE_AWAITED : SOUND_DEVICE_ABSENT;
}

bool sound_device_is_open(void) { return device_open.load(); }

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
