// Raw encoder: YUV4MPEG2 video and WAV audio of the same span. If either cannot be named into
// place, neither stays under its final name.
#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/encoder.h"
#include "sound/sound.h"

static std::string raw_video_path, raw_audio_path;
static FILE *raw_video;
static SNDFILE *raw_audio;

static std::string part(const std::string &path) { return path + ".part"; }

bool raw_open(const capture_options &options, std::string *error)
{
    raw_video_path = options.output + ".y4m";
    raw_audio_path = options.output + ".wav";
    raw_video = fopen(part(raw_video_path).c_str(), "wb");
    if (!raw_video) {
        *error = "cannot write " + raw_video_path + ": " + strerror(errno);
        return false;
    }
    SF_INFO info = {};
    info.samplerate = sound_mix_rate();
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    raw_audio = sf_open(part(raw_audio_path).c_str(), SFM_WRITE, &info);
    if (!raw_audio) {
        *error = "cannot write " + raw_audio_path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (fprintf(raw_video, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n", options.width, options.height,
                options.fps) < 0) {
        *error = "cannot write " + raw_video_path + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool raw_write_video(const AVFrame *frame)
{
    if (fputs("FRAME\n", raw_video) < 0)
        return false;
    for (int plane = 0; plane < 3; plane++) {
        int w = plane ? frame->width / 2 : frame->width, h = plane ? frame->height / 2 : frame->height;
        for (int row = 0; row < h; row++)
            if (fwrite(frame->data[plane] + (size_t)row * frame->linesize[plane], 1, (size_t)w, raw_video) != (size_t)w)
                return false;
    }
    return true;
}

bool raw_write_audio(const int16_t *stereo, int64_t frames)
{
    return sf_writef_short(raw_audio, stereo, frames) == frames;
}

static bool close_files(void)
{
    bool ok = true;
    if (raw_video)
        ok = fclose(raw_video) == 0;
    if (raw_audio)
        ok = sf_close(raw_audio) == 0 && ok;
    raw_video = nullptr;
    raw_audio = nullptr;
    return ok;
}

bool raw_finish(std::string *error)
{
    if (!close_files()) {
        *error = "cannot finish " + raw_video_path + " and " + raw_audio_path + ": " + strerror(errno);
        raw_abandon();
        return false;
    }
    if (rename(part(raw_video_path).c_str(), raw_video_path.c_str()) != 0) {
        *error = "cannot name the output " + raw_video_path + ": " + strerror(errno);
        raw_abandon();
        return false;
    }
    if (rename(part(raw_audio_path).c_str(), raw_audio_path.c_str()) != 0) {
        *error = "cannot name the output " + raw_audio_path + ": " + strerror(errno);
        remove(raw_video_path.c_str());  // the pair is one output: half of it is none
        raw_abandon();
        return false;
    }
    return true;
}

void raw_abandon(void)
{
    close_files();
    if (raw_video_path.empty())
        return;  // nothing was opened
    remove(part(raw_video_path).c_str());
    remove(part(raw_audio_path).c_str());
}

std::string raw_outputs(void) { return raw_video_path + " and " + raw_audio_path; }
