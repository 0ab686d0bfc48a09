// Length scan (sound_scan.cpp): the real length, found by decoding the file through a source of
// its own on a thread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "sound/sound_decoder.h"

// It can be started and waited for from any thread (the silent clock, a caller of the length).
struct sound_scan {
    std::mutex lock;                   // over started and thread
    std::condition_variable finished;  // done has been set
    std::thread thread;
    sound_source source;
    std::atomic<int64_t> file_frames;  // decoded so far, at the file's rate
    std::atomic<bool> done;            // file_frames is the whole length, unless failed
    std::atomic<bool> failed;          // the file could not be read through: no length is known
    std::atomic<bool> stop;
    bool started;
};

void sound_scan_start(sound_stream *stream);
void sound_scan_wait(sound_stream *stream);
void sound_scan_stop(sound_stream *stream);
// The end known so far at the mixing rate: the real length once known, else the frames decoded
// so far (the music lasts at least that long).
int64_t sound_known_end(sound_stream *stream);
