// Writer: the encoder on a thread of its own, so that the next frame renders and converts while
// this one is encoded. Frames are handed over in order with their music and written in order.
#pragma once
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

// Writes frame n's picture (a repeat: frame n - 1's again) and its music; the cause of a failure,
// which ends the writing, or an empty text.
typedef std::string (*frame_writer)(AVFrame *picture, int64_t n, bool repeat, const int16_t *stereo,
                                    int64_t frames);

// Each of these returns the failed write's cause once one has failed, else an empty text.
void writer_start(frame_writer write);
// Waits until at most most frames handed over are still unwritten.
std::string writer_wait(int most);
// Hands over a frame (waits while the queue is full); the picture stays untouched until written.
std::string writer_push(AVFrame *picture, int64_t n, bool repeat, const int16_t *stereo, int64_t frames);
// Writes what was handed over and ends the thread.
std::string writer_stop(void);
