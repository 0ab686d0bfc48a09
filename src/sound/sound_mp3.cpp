// MP3 decoder: MPEG audio through libmpg123, quiet, resynchronising past damage however long
// it is; every other format goes through libsndfile (sound_decoder.cpp).
#include "sound/sound_mp3.h"

#include <mpg123.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>

struct sound_mp3 {
    mpg123_handle *handle;
    FILE *file;
    std::atomic<bool> abandoned;  // set by another thread: every read fails from then on
};

// Resynchronising reads a byte at a time: through a buffer, a damaged stretch of megabytes is
// crossed in a moment (a read call a byte takes seconds for a few megabytes).
constexpr size_t read_buffer_bytes = 1 << 16;

static ssize_t read_file(void *mp3, void *into, size_t bytes)
{
    FILE *file = ((sound_mp3 *)mp3)->file;
    if (((sound_mp3 *)mp3)->abandoned.load(std::memory_order_relaxed))
        return -1;
    size_t got = fread_unlocked(into, 1, bytes, file);
    return ferror(file) ? -1 : (ssize_t)got;
}

static off_t seek_file(void *mp3, off_t offset, int whence)
{
    FILE *file = ((sound_mp3 *)mp3)->file;
    return fseeko(file, offset, whence) == 0 ? ftello(file) : -1;
}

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

bool sound_mp3_recognise(int fd)
{
    unsigned char head[10];
    off_t at = 0;
    for (int tags = 0; tags < 8; tags++) {  // a few tags stacked one after the other
        if (pread(fd, head, sizeof head, at) != (ssize_t)sizeof head)
            return false;
        long tag = skip_id3v2(head);
        if (tag == 0)
            return is_frame_header(head);
        at += tag;
    }
    return false;
}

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
        mpg123_replace_reader_handle(handle, read_file, seek_file, nullptr) != MPG123_OK ||
        !allow_stereo_float(handle, 0)) {
        mpg123_delete(handle);
        return nullptr;
    }
    return handle;
}

sound_mp3 *sound_mp3_open(int fd, int *rate, int64_t *frames)
{
    FILE *file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    setvbuf(file, nullptr, _IOFBF, read_buffer_bytes);
    mpg123_handle *handle = new_quiet_decoder();
    sound_mp3 *mp3 = handle ? new (std::nothrow) sound_mp3{handle, file, {false}} : nullptr;
    long file_rate = 0;
    int channels = 0, encoding = 0;
    bool opened = mp3 && mpg123_open_handle(handle, mp3) == MPG123_OK;
    // The first frame is looked for within the library's usual reach, so a file that only
    // begins like an MP3 is refused at once. Once it has given the rate, later frames are
    // brought to that rate, so the format stays the same for the whole stream, and a damaged
    // stretch is resynchronised past however long it is (-1: up to the end of the file).
    bool ok = opened && mpg123_getformat(handle, &file_rate, &channels, &encoding) == MPG123_OK &&
              file_rate > 0 && allow_stereo_float(handle, file_rate) &&
              mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0) == MPG123_OK;
    if (!ok) {
        if (handle)
            mpg123_delete(handle);  // closes what it opened, but not the file
        fclose(file);
        delete mp3;
        return nullptr;
    }
    off_t length = mpg123_length(handle);
    *rate = (int)file_rate;
    *frames = length > 0 ? (int64_t)length : 0;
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

void sound_mp3_abandon(sound_mp3 *mp3) { mp3->abandoned.store(true, std::memory_order_relaxed); }

void sound_mp3_close(sound_mp3 *mp3)
{
    if (!mp3)
        return;
    mpg123_delete(mp3->handle);
    fclose(mp3->file);
    delete mp3;
}
