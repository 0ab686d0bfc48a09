// Length scan: a header's word on the length is not to be trusted (a FLAC written to a pipe
// says "unknown", a cut Ogg file says ages, an MP3 without a Xing frame gives a guess), so the
// real end is found by decoding the whole file ahead, through a source of its own, on a thread
// of its own. Its memory is one chunk; its time, decoding the file once (a fraction of playing it).
#include "sound/sound_scan.h"

#include <cstdlib>

#include "sound/sound_stream.h"

// A scan that could not open its source, had no memory or met a failed read (not the end of
// the file) has not found the length, and says so: its count so far is no length.
static void scan_file(sound_stream *stream)
{
    sound_scan *scan = &stream->scan;
    float *frames = nullptr;
    if (sound_source_open(&scan->source, stream->fd, &scan->stop))
        frames = (float *)malloc(sizeof(float) * SOUND_CHUNK_FRAMES * (size_t)scan->source.channels);
    long got;
    while (frames && (got = sound_source_read(&scan->source, frames, SOUND_CHUNK_FRAMES)) > 0)
        scan->file_frames.fetch_add(got);
    scan->failed.store(!frames || sound_source_failed(&scan->source) || scan->stop.load());
    free(frames);
    sound_source_close(&scan->source);
    std::lock_guard<std::mutex> hold(scan->lock);
    scan->done.store(true);
    scan->finished.notify_all();
}

static void start_scan(sound_stream *stream)
{
    if (stream->scan.started)
        return;
    stream->scan.started = true;
    stream->scan.thread = std::thread(scan_file, stream);
}

void sound_scan_start(sound_stream *stream)
{
    std::lock_guard<std::mutex> hold(stream->scan.lock);
    start_scan(stream);
}

// Until the scan has finished, whoever started it: the scan runs on, and the lock is free for it.
void sound_scan_wait(sound_stream *stream)
{
    std::unique_lock<std::mutex> hold(stream->scan.lock);
    start_scan(stream);
    stream->scan.finished.wait(hold, [&] { return stream->scan.done.load(); });
}

// When the stream closes, on the thread that closes it.
void sound_scan_stop(sound_stream *stream)
{
    std::unique_lock<std::mutex> hold(stream->scan.lock);
    if (!stream->scan.thread.joinable())
        return;
    stream->scan.stop.store(true);
    std::thread scan = std::move(stream->scan.thread);
    hold.unlock();
    scan.join();
}

int64_t sound_known_end(sound_stream *stream)
{
    if (stream->ended.load())
        return stream->length_frames.load();
    return sound_frames_at_mix_rate(stream->scan.file_frames.load(), stream->resample_ratio);
}
