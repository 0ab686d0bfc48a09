// Master replay: the master decoded frame by frame, the show's passes run up to each frame's time.
#include "support/master_replay.h"

#include "capture/capture.h"
#include "driver/display.h"
#include "support/media_decode.h"

uint32_t widened(uint16_t p)
{
    int r5 = p >> 11, g6 = p >> 5 & 63, b5 = p & 31;
    return (uint32_t)((r5 << 3 | r5 >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (b5 << 3 | b5 >> 2));
}

static bool screen_is(const std::vector<uint32_t> &standing)
{
    if (standing.size() != (size_t)screen->w * screen->h)
        return false;
    for (int y = 0; y < screen->h; y++) {
        const uint16_t *row = (const uint16_t *)((const uint8_t *)screen->pixels + (size_t)y * screen->pitch);
        for (int x = 0; x < screen->w; x++)
            if (standing[(size_t)y * screen->w + x] != widened(row[x]))
                return false;
    }
    return true;
}

master_replay replay_against_master(const std::string &path, int fps, int frames,
                                    const std::function<void(int n, bool equal, bool coded)> &each)
{
    master_replay replay;
    AVFormatContext *media = open_media(path);
    if (!media)
        return replay;
    std::vector<uint32_t> standing;  // the last frame decoded: it stands until the next
    std::vector<int16_t> music(2 * 44100);
    auto pass = [&](bool coded) {
        capture_pass();
        each(replay.passes, screen_is(standing), coded);
        capture_audio(replay.passes++, fps, music.data());
    };
    replay.decoded = decode_media(media, [&](const AVStream *stream, const AVFrame *frame) {
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            const int16_t *samples = (const int16_t *)frame->data[0];
            replay.audio.insert(replay.audio.end(), samples, samples + 2 * frame->nb_samples);
            return;
        }
        int64_t at = av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, fps});
        replay.off_grid += av_rescale_q(at, AVRational{1, fps}, stream->time_base) != frame->best_effort_timestamp;
        while (replay.passes < at && replay.passes < frames)
            pass(false);
        standing.clear();
        if (frame->format == AV_PIX_FMT_GBRP && frame->width == screen->w && frame->height == screen->h)
            for (int y = 0; y < frame->height; y++)
                for (int x = 0; x < frame->width; x++)
                    standing.push_back(gbr_pixel(frame, x, y));
        replay.coded++;
        replay.last_coded = at;
        pass(true);
    });
    avformat_close_input(&media);
    return replay;
}
