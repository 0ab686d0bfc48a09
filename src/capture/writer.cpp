// Writer: a queue of a few frames between the frame loop and one thread that feeds the encoder.
#include "capture/writer.h"

#include <thread>
#include <vector>

#include "capture_sync.h"

// Hands frames from the frame loop to one thread through a ring of slots, oldest first. One mutex
// guards the ring, the fault and the ending flag, and one condition variable signals both ways: a
// frame to write, or a slot freed. The first failed write ends the thread, and later pushes and
// waits return its cause. A run begins with writer_start and ends with writer_stop.
constexpr int writer_depth = 3;  // frames queued: enough to ride out one slow frame

struct writer_frame {
    AVFrame *picture;
    int64_t n, frames;
    bool repeat;
    std::vector<int16_t> stereo;
};

static std::thread writer_thread;
static capture_mutex writer_lock;
static capture_condition writer_changed;
static writer_frame writer_queue[writer_depth];
static int writer_first, writer_count;  // queued frames, the one being written included
static std::string writer_fault;  // the failed write's cause; empty while all are written
static bool writer_ending;
static frame_writer writer_write;

static void writer_run(void)
{
    std::unique_lock<capture_mutex> hold(writer_lock);
    for (;;) {
        writer_changed.wait(hold, [] { return writer_count > 0 || writer_ending; });
        if (writer_count == 0)
            return;
        writer_frame &f = writer_queue[writer_first];
        hold.unlock();
        std::string fault = writer_write(f.picture, f.n, f.repeat, f.stereo.data(), f.frames);
        hold.lock();
        if (writer_fault.empty())
            writer_fault = fault;
        writer_first = (writer_first + 1) % writer_depth;
        writer_count--;
        writer_changed.notify_all();
        if (!writer_fault.empty())
            return;
    }
}

void writer_start(frame_writer write)
{
    writer_write = write;
    writer_first = writer_count = 0;
    writer_fault.clear();
    writer_ending = false;
    writer_thread = std::thread(writer_run);
}

std::string writer_wait(int most)
{
    std::unique_lock<capture_mutex> hold(writer_lock);
    writer_changed.wait(hold, [&] { return writer_count <= most || !writer_fault.empty(); });
    return writer_fault;
}

std::string writer_push(AVFrame *picture, int64_t n, bool repeat, const int16_t *stereo, int64_t frames)
{
    std::string fault = writer_wait(writer_depth - 1);
    if (!fault.empty())
        return fault;
    std::lock_guard<capture_mutex> hold(writer_lock);
    writer_frame &f = writer_queue[(writer_first + writer_count) % writer_depth];
    f.picture = picture;
    f.n = n;
    f.repeat = repeat;
    f.frames = frames;
    f.stereo.assign(stereo, stereo + 2 * frames);
    writer_count++;
    writer_changed.notify_all();
    return "";
}

std::string writer_stop(void)
{
    {
        std::lock_guard<capture_mutex> hold(writer_lock);
        writer_ending = true;
    }
    writer_changed.notify_all();
    if (writer_thread.joinable())
        writer_thread.join();
    return writer_fault;
}
