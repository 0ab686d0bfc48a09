// Chained Ogg streams: a link is a run of pages of its own streams, opened by pages that carry
// the beginning-of-stream flag; the next link begins at the first such page after the data of
// the one before. Only page headers are read, from a little before where the decoder stopped.
#include "sound/sound_ogg_chain.h"

#include <cstring>

#include "sound/sound_file.h"

// The decoder stops at the next link's first page, a read or two past its start (pages are at
// most 64 kB); reading back this far finds it however the decoder reads ahead.
constexpr int64_t look_back = 1 << 20;  // bytes

struct ogg_page_head {
    int64_t bytes;  // header, segment table and body
    bool opens_a_stream;
};

// A whole page at `at`: "OggS", version 0, its segment table and body within the file.
static bool read_page(int fd, int64_t at, int64_t size, ogg_page_head *page)
{
    unsigned char head[27 + 255];
    int64_t wanted = size - at < (int64_t)sizeof head ? size - at : (int64_t)sizeof head;
    if (wanted < 27 || sound_file_read_at(fd, head, wanted, at) != wanted)
        return false;
    if (memcmp(head, "OggS", 4) != 0 || head[4] != 0 || 27 + head[26] > wanted)
        return false;
    int64_t body = 0;
    for (int s = 0; s < head[26]; s++)
        body += head[27 + s];
    page->bytes = 27 + head[26] + body;
    page->opens_a_stream = (head[5] & 0x02) != 0;
    return at + page->bytes <= size;
}

// The first page at or after `from` that is followed by another page or by the file's end: a
// capture pattern inside a page's body is not taken for one.
static int64_t find_page(int fd, int64_t from, int64_t size)
{
    static const int64_t block = 65536;
    unsigned char bytes[block + 3];
    for (int64_t at = from; at < size; at += block) {
        int64_t wanted = size - at < block + 3 ? size - at : block + 3;
        if (sound_file_read_at(fd, bytes, wanted, at) != wanted)
            return -1;
        for (int64_t i = 0; i + 4 <= wanted; i++) {
            ogg_page_head page, next;
            if (memcmp(bytes + i, "OggS", 4) != 0 || !read_page(fd, at + i, size, &page))
                continue;
            if (at + i + page.bytes == size || read_page(fd, at + i + page.bytes, size, &next))
                return at + i;
        }
    }
    return -1;
}

int64_t sound_ogg_next_link(int fd, int64_t link_start, int64_t read_to, int64_t size)
{
    ogg_page_head page;
    int64_t at = link_start;
    while (read_page(fd, at, size, &page) && page.opens_a_stream)
        at += page.bytes;  // the link's own first pages
    if (read_to - look_back > at)
        at = find_page(fd, read_to - look_back, size);
    while (at >= 0 && at < size) {
        if (!read_page(fd, at, size, &page)) {
            at = find_page(fd, at + 1, size);  // damage: on from the next whole page
            continue;
        }
        if (page.opens_a_stream)
            return at;
        at += page.bytes;
    }
    return -1;
}
