// MP3 decoder: MPEG audio decoded with libmpg123, which skips a damaged stretch and plays on,
// and never prints.
#pragma once
#include <cstdint>

struct sound_mp3;

// True when the open file starts, after any ID3v2 tags, with an MPEG audio frame header.
bool sound_mp3_recognise(int fd);
// Takes the descriptor (closed on failure too). Decodes to interleaved float stereo at *rate Hz;
// *frames is the length the file declares or implies, 0 when unknown.
sound_mp3 *sound_mp3_open(int fd, int *rate, int64_t *frames);
// Fills up to `frames` stereo frames; 0 at the end of the stream.
long sound_mp3_read(sound_mp3 *mp3, float *stereo, long frames);
// From any thread: a read under way (crossing a long damaged stretch, say) ends at once, and
// the stream ends there.
void sound_mp3_abandon(sound_mp3 *mp3);
void sound_mp3_close(sound_mp3 *mp3);
