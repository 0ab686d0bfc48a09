// MP3 decoder: MPEG audio decoded with libmpg123 from the frames that hold together; damage
// between them is skipped, and nothing is printed.
#pragma once
#include <atomic>
#include <cstdint>

struct sound_mp3;

// True when the open file starts, after any ID3v2 tags, with an MPEG audio frame header.
bool sound_mp3_recognise(int fd);
// Reads the descriptor through an offset of its own and leaves it open. Decodes to
// interleaved float stereo at *rate Hz. Once `abandoned` is set, from any thread, a read under
// way (crossing a long damaged stretch, say) ends at once, and the stream ends there.
sound_mp3 *sound_mp3_open(int fd, int *rate, const std::atomic<bool> *abandoned);
// Fills up to `frames` stereo frames; 0 at the end of the stream.
long sound_mp3_read(sound_mp3 *mp3, float *stereo, long frames);
bool sound_mp3_failed(const sound_mp3 *mp3);  // a read of the file failed: it ended early
void sound_mp3_close(sound_mp3 *mp3);
