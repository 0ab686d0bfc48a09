// Writer: the encoder on a thread of its own, so that the next frame renders and converts while
// this one is encoded. Frames are handed over in order with their music and written in order.
#pragma once
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

// Writes frame n's picture and its music; false on a failure, which ends the writing.
typedef bool (*frame_writer)(AVFrame *picture, int64_t n, const int16_t *stereo, int64_t frames);

void writer_start(frame_writer write);
// Waits until at most most frames handed over are still unwritten; false once a write failed.
bool writer_wait(int most);
// Hands over a frame (waits while the queue is full); the picture stays untouched until written.
bool writer_push(AVFrame *picture, int64_t n, const int16_t *stereo, int64_t frames);
// Writes what was handed over and ends the thread; false if any write failed.
bool writer_stop(void);
