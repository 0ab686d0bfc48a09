// Raw encoder: YUV4MPEG2 video and WAV audio of the same span. If either cannot be named into
// place, neither stays under its final name.
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/encoder.h"
#include "capture/output_file.h"
#include "sound/sound.h"

// Writes a capture as two uncompressed files, 4:2:0 frames in a .y4m and 16-bit stereo in a .wav,
// through state shared by all the functions, so one capture runs at a time. raw_claim takes the
// temporary files, raw_open turns their descriptors into streams, and the write calls append to
// them. raw_finish closes and names both, while raw_abandon drops whatever is still held.
static output_file raw_video_file, raw_audio_file;
static int raw_video_fd = -1, raw_audio_fd = -1;  // claimed, not yet opened
static FILE *raw_video;
static SNDFILE *raw_audio;
static std::string raw_last_fault;

bool raw_claim(const capture_options &options, std::string *error)
{
    raw_video_fd = output_claim(&raw_video_file, options.output + ".y4m", options.overwrite, error);
    if (raw_video_fd < 0)
        return false;
    // When this second claim fails, the video's descriptor and temporary file stay held until
    // raw_abandon releases them.
    raw_audio_fd = output_claim(&raw_audio_file, options.output + ".wav", options.overwrite, error);
    return raw_audio_fd >= 0;
}

bool raw_open(const capture_options &options, std::string *error)
{
    raw_video = fdopen(raw_video_fd, "wb");
    if (!raw_video) {
        *error = "cannot write " + raw_video_file.path + ": " + strerror(errno);
        return false;
    }
    // The stream owns the descriptor from here; left set, close_files would close it a second
    // time.
    raw_video_fd = -1;
    SF_INFO info = {};
    info.samplerate = sound_mix_rate();
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    raw_audio = sf_open_fd(raw_audio_fd, SFM_WRITE, &info, SF_TRUE);
    raw_audio_fd = -1;  // the library's now, closed by it even when it fails
    if (!raw_audio) {
        *error = "cannot write " + raw_audio_file.path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (fprintf(raw_video, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n", options.width, options.height,
                options.fps) < 0) {
        *error = "cannot write " + raw_video_file.path + ": " + strerror(errno);
        return false;
    }
    return true;
}

static bool video_fault(void)
{
    raw_last_fault = raw_video_file.path + ": " + strerror(errno);
    return false;
}

bool raw_write_video(const AVFrame *frame)
{
    if (fputs("FRAME\n", raw_video) < 0)
        return video_fault();
    // Planes 1 and 2 hold colour at half width and height: 640x480 gives 640*480 + 2*320*240 =
    // 460800 bytes. Rows go out singly because linesize may exceed the width, and the format has
    // no padding.
    for (int plane = 0; plane < 3; plane++) {
        int w = plane ? frame->width / 2 : frame->width, h = plane ? frame->height / 2 : frame->height;
        for (int row = 0; row < h; row++)
            if (fwrite(frame->data[plane] + (size_t)row * frame->linesize[plane], 1, (size_t)w, raw_video) != (size_t)w)
                return video_fault();
    }
    return true;
}

bool raw_write_audio(const int16_t *stereo, int64_t frames)
{
    if (sf_writef_short(raw_audio, stereo, frames) == frames)
        return true;
    raw_last_fault = raw_audio_file.path + ": " + sf_strerror(raw_audio);
    return false;
}

// Closes both; the first failure's cause, or an empty text.
static std::string close_files(void)
{
    std::string fault;
    if (raw_video && fclose(raw_video) != 0)
        fault = raw_video_file.path + ": " + strerror(errno);
    // sf_close comes before the test of fault, so the audio is closed even after the video failed.
    if (raw_audio && sf_close(raw_audio) != 0 && fault.empty())
        fault = raw_audio_file.path + ": " + sf_strerror(nullptr);
    for (int *fd : {&raw_video_fd, &raw_audio_fd})
        if (*fd >= 0)
            close(*fd);
    // Cleared so that a second call does nothing: raw_finish closes, then may call raw_abandon,
    // which closes again.
    raw_video = nullptr;
    raw_audio = nullptr;
    raw_video_fd = raw_audio_fd = -1;
    return fault;
}

bool raw_finish(std::string *error)
{
    // Buffered data may meet a full disk only at closing, so the names are given after both files
    // close without error.
    std::string fault = close_files();
    if (!fault.empty()) {
        *error = "cannot finish " + fault;
        raw_abandon();
        return false;
    }
    if (!output_place(&raw_video_file, error)) {
        raw_abandon();
        return false;
    }
    if (!output_place(&raw_audio_file, error)) {
        unlink(raw_video_file.path.c_str());  // the pair is one output: half of it is none
        return false;
    }
    return true;
}

void raw_abandon(void)
{
    close_files();
    output_abandon(&raw_video_file);
    output_abandon(&raw_audio_file);
}

std::string raw_outputs(void) { return raw_video_file.path + " and " + raw_audio_file.path; }

std::string raw_fault(void) { return raw_last_fault; }
