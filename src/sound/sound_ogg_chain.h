// Chained Ogg streams (links one after another, as cat or an internet radio's recording makes
// them): where the link after the one being read begins.
#pragma once
#include <cstdint>

// The link begins at `link_start` of a file of `size` bytes and its decoder has read it as far as
// `read_to`; the next link's first byte, or -1 when no link follows.
int64_t sound_ogg_next_link(int fd, int64_t link_start, int64_t read_to, int64_t size);
