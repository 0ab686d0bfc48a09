// Raw pair encoder: YUV4MPEG2 video and WAV audio of the same span. If either cannot be named
// into place, neither stays under its final name.
#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/encoder.h"
#include "capture/output_file.h"
#include "capture/output_folder.h"
#include "sound/sound.h"

// Offers the .y4m and .wav pair through a table of functions, raw_pair_encoder. Claim, open, the
// writes and finish run in that order, and each returns an empty text on success or the cause of
// its failure. They hand descriptors, streams and temporary files on through these statics, so one
// capture can be under way at a time. Abandon can follow a failure at any step, since it releases
// only what is still held.
static output_file raw_pair_video_file, raw_pair_audio_file;
static int raw_pair_video_fd = -1, raw_pair_audio_fd = -1;  // claimed, not yet opened
static FILE *raw_pair_video;
static SNDFILE *raw_pair_audio;

static const char *raw_pair_missing(const capture_options &) { return nullptr; }

static std::string raw_pair_claim(const capture_options &options)
{
    std::string error;
    if (!output_stem_allowed(options.output, options.output + ".y4m and " + options.output + ".wav", &error))
        return error;
    raw_pair_video_fd = output_claim(&raw_pair_video_file, options.output + ".y4m", options.overwrite, &error);
    if (raw_pair_video_fd >= 0)
        raw_pair_audio_fd = output_claim(&raw_pair_audio_file, options.output + ".wav", options.overwrite, &error);
    return error;
}

// "cannot write NAME: " and errno's text.
static std::string cannot_write(const output_file &file) { return "cannot write " + file.path + ": " + strerror(errno); }

static std::string raw_pair_open(const capture_options &options)
{
    raw_pair_video = fdopen(raw_pair_video_fd, "wb");
    if (!raw_pair_video)
        return cannot_write(raw_pair_video_file);
    raw_pair_video_fd = -1;
    SF_INFO info = {};
    info.samplerate = sound_mix_rate();
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    raw_pair_audio = sf_open_fd(raw_pair_audio_fd, SFM_WRITE, &info, SF_TRUE);
    raw_pair_audio_fd = -1;  // the library's now, closed by it even when it fails
    if (!raw_pair_audio)
        return "cannot write " + raw_pair_audio_file.path + ": " + sf_strerror(nullptr);
    if (fprintf(raw_pair_video, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n", options.width, options.height,
                options.fps) < 0)
        return cannot_write(raw_pair_video_file);
    return "";
}

// The last two arguments go unused: a frame's time is its place in the file, so at 30 fps frame
// 90, counted from 0, shows at 3 seconds.
static std::string raw_pair_write_video(AVFrame *frame, int64_t, bool)
{
    if (fputs("FRAME\n", raw_pair_video) < 0)
        return cannot_write(raw_pair_video_file);
    for (int plane = 0; plane < 3; plane++) {
        int w = plane ? frame->width / 2 : frame->width, h = plane ? frame->height / 2 : frame->height;
        // Steps by linesize but writes w bytes, leaving out padding: with w 854 and linesize 864,
        // 10 bytes a row are skipped.
        for (int row = 0; row < h; row++)
            if (fwrite(frame->data[plane] + (size_t)row * frame->linesize[plane], 1, (size_t)w, raw_pair_video) !=
                (size_t)w)
                return cannot_write(raw_pair_video_file);
    }
    return "";
}

static std::string raw_pair_write_audio(const int16_t *stereo, int64_t frames)
{
    // A frame is one left and right pair: 1024 frames read 2048 values from stereo. A short count
    // is a failure.
    if (sf_writef_short(raw_pair_audio, stereo, frames) == frames)
        return "";
    return "cannot write " + raw_pair_audio_file.path + ": " + sf_strerror(raw_pair_audio);
}

// Closes both; the first failure's cause, or an empty text.
static std::string close_files(void)
{
    std::string fault;
    if (raw_pair_video && fclose(raw_pair_video) != 0)
        fault = raw_pair_video_file.path + ": " + strerror(errno);
    if (raw_pair_audio && sf_close(raw_pair_audio) != 0 && fault.empty())
        fault = raw_pair_audio_file.path + ": " + sf_strerror(nullptr);
    for (int *fd : {&raw_pair_video_fd, &raw_pair_audio_fd})
        if (*fd >= 0)
            file_close(*fd);
    raw_pair_video = nullptr;
    raw_pair_audio = nullptr;
    raw_pair_video_fd = raw_pair_audio_fd = -1;
    return fault;
}

static void raw_pair_abandon(void)
{
    close_files();
    output_abandon(&raw_pair_video_file);
    output_abandon(&raw_pair_audio_file);
}

static std::string raw_pair_finish(void)
{
    std::string fault = close_files(), error;
    if (!fault.empty()) {
        raw_pair_abandon();
        return "cannot finish " + fault;
    }
    if (!output_place(&raw_pair_video_file, &error)) {
        raw_pair_abandon();
        return error;
    }
    if (!output_place(&raw_pair_audio_file, &error))
        output_abandon(&raw_pair_video_file);  // the pair is one output: half of it is none
    output_close(&raw_pair_video_file);
    output_close(&raw_pair_audio_file);
    return error;
}

static std::string raw_pair_output_name(void) { return raw_pair_video_file.path + " and " + raw_pair_audio_file.path; }

// Filled by position, so the order must match the members of capture_encoder.
const capture_encoder raw_pair_encoder = {
    raw_pair_missing,     raw_pair_claim,  raw_pair_open,    raw_pair_write_video, raw_pair_write_audio,
    raw_pair_finish,      raw_pair_abandon, raw_pair_output_name,
};
