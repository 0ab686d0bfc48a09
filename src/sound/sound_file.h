// The music file as the decoders read it: opened only when it is a regular file, and read at an
// offset of the caller's own, so two decoders (the stream and the length scan) share one file.
#pragma once
#include <cstdint>

int sound_file_open(const char *path);  // -1 when it cannot be opened or is not a regular file
int64_t sound_file_size(int fd);        // bytes; -1 when it cannot be told
// Bytes read into `into`: all of them unless the file ends first (a read cut short or
// interrupted goes on), 0 at the end of the file, -1 on a failure.
int64_t sound_file_read_at(int fd, void *into, int64_t bytes, int64_t at);
void sound_file_close(int fd);
