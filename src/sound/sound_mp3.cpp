// MP3 decoder: MPEG audio through libmpg123, quiet. The file's frames are found here and only
// frames that hold together reach the library: each begins where the last ended with a header
// of the stream's own kind, or, after damage, starts a run of three such frames. Random bytes
// hold many chance frame headers, which the library would decode to minutes of loud noise.
#include "sound/sound_mp3.h"

#include <mpg123.h>

#include <atomic>
#include <cstring>
#include <new>

#include "sound/sound_file.h"

constexpr size_t window_bytes = 1 << 16;  // file bytes read at a time while looking for frames
constexpr int frames_to_resync = 3;       // a run this long takes the stream back after damage

struct sound_mp3 {
    mpg123_handle *handle;
    int fd;
    off_t size;
    unsigned char window[window_bytes];
    off_t window_at;
    size_t window_count;
    off_t next;            // where the next frame is looked for
    off_t frame_at;        // the frame being handed to the library
    size_t frame_left;
    bool in_step;          // next is the end of a frame handed out
    bool failed;           // a read of the file failed
    unsigned char kind[3]; // version, layer, rate and mono of the first frame
    const std::atomic<bool> *abandoned;  // set by another thread: every read fails from then on
};

// ID3v2: "ID3", version, flags, then a 28-bit size in four 7-bit bytes, plus a footer if flagged.
static long skip_id3v2(const unsigned char *tag)
{
    if (tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3' || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80))
        return 0;
    long size = ((long)tag[6] << 21) | ((long)tag[7] << 14) | ((long)tag[8] << 7) | (long)tag[9];
    return 10 + size + ((tag[5] & 0x10) ? 10 : 0);
}

// A frame header: 11 sync bits, a known version and layer, a usable bitrate and rate index.
static bool is_frame_header(const unsigned char *h)
{
    return h[0] == 0xff && (h[1] & 0xe0) == 0xe0 && ((h[1] >> 3) & 3) != 1 && ((h[1] >> 1) & 3) != 0 &&
           (h[2] >> 4) != 15 && ((h[2] >> 2) & 3) != 3;
}

// Where the first frame begins, after any ID3v2 tags stacked one after the other; -1 if none.
static off_t first_frame(int fd)
{
    unsigned char head[10];
    off_t at = 0;
    for (int tags = 0; tags < 8; tags++) {
        if (sound_file_read_at(fd, head, sizeof head, at) != (int64_t)sizeof head)
            return -1;
        long tag = skip_id3v2(head);
        if (tag == 0)
            return is_frame_header(head) ? at : -1;
        at += tag;
    }
    return -1;
}

bool sound_mp3_recognise(int fd) { return first_frame(fd) >= 0; }

// Bytes of the frame whose header this is, 0 for a free-format bitrate (no length in the header).
static size_t frame_bytes(const unsigned char *h)
{
    static const int kbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int rates[3] = {44100, 48000, 32000};
    int version = (h[1] >> 3) & 3;  // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
    int layer = 4 - ((h[1] >> 1) & 3);
    int lsf = version == 3 ? 0 : 1;
    int rate = rates[(h[2] >> 2) & 3] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    long bitrate = 1000L * kbps[lsf][layer - 1][h[2] >> 4];
    int padding = (h[2] >> 1) & 1;
    if (layer == 1)
        return (size_t)((12 * bitrate / rate + padding) * 4);
    return (size_t)((layer == 3 && lsf ? 72 : 144) * bitrate / rate + padding);
}

static void header_kind(const unsigned char *h, unsigned char kind[3])
{
    kind[0] = h[1] & 0x1e;              // version and layer
    kind[1] = h[2] & 0x0c;              // rate index
    kind[2] = (h[3] >> 6) == 3 ? 1 : 0; // mono
}

// Copies n bytes at `at` through the window; false past the end of the file. A look ahead of
// the search (a few frames) refills it from the search's place, so the search does not read
// the same bytes again and again.
static bool bytes_at(sound_mp3 *mp3, off_t at, unsigned char *into, size_t n)
{
    if (at < mp3->window_at || at + (off_t)n > mp3->window_at + (off_t)mp3->window_count) {
        if (mp3->abandoned->load(std::memory_order_relaxed))
            return false;
        off_t from = at >= mp3->next && at + (off_t)n <= mp3->next + (off_t)window_bytes ? mp3->next : at;
        int64_t got = sound_file_read_at(mp3->fd, mp3->window, window_bytes, from);
        if (got < 0)
            mp3->failed = true;
        mp3->window_at = from;
        mp3->window_count = got > 0 ? (size_t)got : 0;
    }
    if (at + (off_t)n > mp3->window_at + (off_t)mp3->window_count)
        return false;
    memcpy(into, mp3->window + (at - mp3->window_at), n);
    return true;
}

// Length of a frame of the stream's own kind at `at`, whole within the file; 0 if there is none.
static size_t stream_frame_at(sound_mp3 *mp3, off_t at)
{
    unsigned char h[4], kind[3];
    if (!bytes_at(mp3, at, h, 4) || !is_frame_header(h))
        return 0;
    header_kind(h, kind);
    size_t bytes = frame_bytes(h);
    if (memcmp(kind, mp3->kind, 3) != 0 || bytes < 4 || at + (off_t)bytes > mp3->size)
        return 0;
    return bytes;
}

// A run of frames from `at` up to `count` long, or up to the end of the file.
static bool run_follows(sound_mp3 *mp3, off_t at, int count)
{
    for (int k = 0; k < count; k++) {
        if (at == mp3->size)
            return true;
        size_t bytes = stream_frame_at(mp3, at);
        if (bytes == 0)
            return false;
        at += (off_t)bytes;
    }
    return true;
}

// The next byte that can begin a frame header (0xff) from `at` on; the file's size if none.
static off_t next_sync_byte(sound_mp3 *mp3, off_t at)
{
    unsigned char first;
    while (at < mp3->size && bytes_at(mp3, at, &first, 1)) {
        size_t offset = (size_t)(at - mp3->window_at);
        const void *found = memchr(mp3->window + offset, 0xff, mp3->window_count - offset);
        if (found)
            return mp3->window_at + ((const unsigned char *)found - mp3->window);
        at = mp3->window_at + (off_t)mp3->window_count;
    }
    return mp3->size;
}

static bool find_next_frame(sound_mp3 *mp3)
{
    while (mp3->next < mp3->size && !mp3->abandoned->load(std::memory_order_relaxed)) {
        size_t bytes = stream_frame_at(mp3, mp3->next);
        if (bytes && (mp3->in_step || run_follows(mp3, mp3->next + (off_t)bytes, frames_to_resync - 1))) {
            mp3->frame_at = mp3->next;
            mp3->frame_left = bytes;
            mp3->next += (off_t)bytes;
            mp3->in_step = true;
            return true;
        }
        mp3->in_step = false;
        mp3->next = next_sync_byte(mp3, mp3->next + 1);
    }
    return false;
}

static ssize_t read_frames(void *handle, void *into, size_t bytes)
{
    sound_mp3 *mp3 = (sound_mp3 *)handle;
    size_t done = 0;
    while (done < bytes) {
        if (mp3->abandoned->load(std::memory_order_relaxed))
            return -1;
        if (mp3->frame_left == 0 && !find_next_frame(mp3))
            break;
        size_t n = mp3->frame_left < bytes - done ? mp3->frame_left : bytes - done;
        if (!bytes_at(mp3, mp3->frame_at, (unsigned char *)into + done, n))
            return -1;
        mp3->frame_at += (off_t)n;
        mp3->frame_left -= n;
        done += n;
    }
    return (ssize_t)done;
}

static off_t no_seek(void *, off_t, int) { return -1; }  // the library reads the frames in turn

// Only stereo float output is allowed, at whichever rate: mpg123 turns mono into stereo.
static bool allow_stereo_float(mpg123_handle *handle, long only_rate)
{
    const long *rates;
    size_t count;
    mpg123_rates(&rates, &count);
    if (mpg123_format_none(handle) != MPG123_OK)
        return false;
    if (only_rate > 0)
        return mpg123_format(handle, only_rate, MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK;
    for (size_t i = 0; i < count; i++)
        mpg123_format(handle, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
    return true;
}

static mpg123_handle *new_quiet_decoder(void)
{
    mpg123_init();  // a no-op on current libraries, needed on older ones
    mpg123_handle *handle = mpg123_new(nullptr, nullptr);
    if (!handle)
        return nullptr;
    if (mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0) != MPG123_OK ||
        mpg123_replace_reader_handle(handle, read_frames, no_seek, nullptr) != MPG123_OK ||
        !allow_stereo_float(handle, 0)) {
        mpg123_delete(handle);
        return nullptr;
    }
    return handle;
}

// The first frame's kind is the stream's; a free-format first frame gives no length to follow.
static bool start_at_first_frame(sound_mp3 *mp3)
{
    off_t first = first_frame(mp3->fd);
    int64_t size = sound_file_size(mp3->fd);
    unsigned char h[4];
    if (first < 0 || size < 0 || sound_file_read_at(mp3->fd, h, 4, first) != 4 || frame_bytes(h) == 0)
        return false;
    mp3->size = (off_t)size;
    mp3->next = first;
    header_kind(h, mp3->kind);
    return true;
}

sound_mp3 *sound_mp3_open(int fd, int *rate, const std::atomic<bool> *abandoned)
{
    sound_mp3 *mp3 = new (std::nothrow) sound_mp3();
    if (!mp3)
        return nullptr;
    mp3->fd = fd;
    mp3->abandoned = abandoned;
    mp3->handle = start_at_first_frame(mp3) ? new_quiet_decoder() : nullptr;
    long file_rate = 0;
    int channels = 0, encoding = 0;
    // Once the first frame has given the rate, later frames are brought to it, so the format
    // stays the same for the whole stream.
    bool ok = mp3->handle && mpg123_open_handle(mp3->handle, mp3) == MPG123_OK &&
              mpg123_getformat(mp3->handle, &file_rate, &channels, &encoding) == MPG123_OK &&
              file_rate > 0 && allow_stereo_float(mp3->handle, file_rate);
    if (!ok) {
        sound_mp3_close(mp3);
        return nullptr;
    }
    *rate = (int)file_rate;
    return mp3;
}

long sound_mp3_read(sound_mp3 *mp3, float *stereo, long frames)
{
    size_t wanted = (size_t)frames * 2 * sizeof(float), done = 0;
    // A format change gives no samples: read again, a bounded number of times.
    for (int tries = 0; tries < 16 && done == 0; tries++) {
        int result = mpg123_read(mp3->handle, stereo, wanted, &done);
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            break;  // the end, or an error that ends the stream as its end would
    }
    return (long)(done / (2 * sizeof(float)));
}

bool sound_mp3_failed(const sound_mp3 *mp3) { return mp3->failed; }

void sound_mp3_close(sound_mp3 *mp3)
{
    if (!mp3)
        return;
    if (mp3->handle)
        mpg123_delete(mp3->handle);
    delete mp3;
}
